/*
 * Loads and saves the attributes stored in the info file of a build folder. Opening one sets the
 * anchor folder, derives the file name from it, notes whether the file exists and then loads, and
 * each step relies on the one before. Saving goes through a Beneath object, which is either the
 * caller's or one rooted where the current write-root rule says.
 */
#include "model/Elements.hpp"
#include "model/InfoFile.hpp"
#include "model/Messages.hpp"
#include "modelling/Xml.hpp"

#include <sstream>

namespace zvcache {
namespace {

namespace fs = fl::filesystem;
using foundation::core::except::raise;

/// Empty for a file that is damaged or holds something else.
FileAttributes readAttributes(const qx::zero::Model& model, const fl::ustring& file) {
    qx::zero::io::XmlParser parser;
    parser.setTargetModel(model);
    parser.setShouldRemapUuids(true);
    try {
        const auto elements = parser.parseFile(file);
        // Only the first element counts. An empty result makes load() raise invalidInfoFile.
        return elements.empty() ? FileAttributes() : elementCast<FileAttributes>(elements.front());
    } catch (const foundation::core::except::IException&) {
        return {};
    }
}

void writeInfoFile(FileAttributesHelper::Impl& infoFile, fs::Beneath& below) {
    try {
        // Only this one level: a build folder that has gone must not come back empty, yet stamped.
        if (infoFile.hasAttributes()) {
            below.createDirectory(fs::basic_path(infoFile.getAnchorDir()) / internalFolderName);
        }
        // The document is completed in memory first, so a failure to serialize leaves an existing
        // file untouched.
        std::ostringstream document;
        qx::zero::io::XmlSerializer().serialize(infoFile.getAttributes(),
                                                qx::zero::io::SerializationOutput::forStream(document));
        below.writeFile(infoFile.getInfoFileName(), document.view());
        // Set only once the write has succeeded; after a failure the flag keeps its old value.
        infoFile.setInfoFileExists(true);
    } catch (const std::exception&) {
        raise(Zorvel::cache::errorWritingInfoFile(infoFile.getInfoFileName()));
    }
}

// For example, "/work/build/m" gives "/work/build".
fl::ustring parentOf(const fl::ustring& buildFolder) {
    return fs::basic_path(buildFolder).parent_path().text();
}

// One rule for the whole process. It is looked up at each save(), so a new rule also applies to
// helpers that are already open.
WriteRootRule writeRootOf = &parentOf;

} // namespace

void setInfoFileWriteRoot(WriteRootRule rule) {
    writeRootOf = rule;
}

FileAttributesHelper openInfoFile(const qx::zero::Model& model, const fl::ustring& buildFolder) {
    auto infoFile = FileAttributesHelper::create(model);
    infoFile->initialize(buildFolder);
    return infoFile;
}

void FileAttributesHelper::Impl::initialize(const fl::ustring& anchorDir) {
    setAnchorDir(anchorDir);
    setInfoFileName(constructInfoFileName());
    setInfoFileExists(fs::exists(getInfoFileName()));
    load();
}

// Writes through the caller's own Beneath and does not consult the write-root rule.
void saveInfoFile(const FileAttributesHelper& infoFile, fs::Beneath& below) {
    writeInfoFile(*infoFile.operator->(), below);
}

void FileAttributesHelper::Impl::save() {
    fl::ustring root;
    try {
        // A rule may throw; the caller then sees the same error as for a failed write.
        root = writeRootOf(getAnchorDir());
    } catch (const std::exception&) {
        raise(Zorvel::cache::errorWritingInfoFile(getInfoFileName()));
    }
    fs::Beneath below(root);
    writeInfoFile(*this, below);
}

void FileAttributesHelper::Impl::load() {
    // A missing file is no error and gives fresh attributes. Only a file that exists but cannot be
    // read as attributes is refused below.
    const FileAttributes attributes = getInfoFileExists() ? readAttributes(getModel(), getInfoFileName())
                                                          : FileAttributes::create(getModel());
    if (!attributes) {
        raise(Zorvel::cache::invalidInfoFile(getInfoFileName()));
    }
    setAttributes(attributes);
}

fl::ustring FileAttributesHelper::Impl::constructInfoFileName() const {
    return infoFileIn(getAnchorDir()).text();
}

} // namespace zvcache
