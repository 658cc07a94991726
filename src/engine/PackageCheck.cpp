#include "engine/PackageCheck.hpp"

#include "common/HostCall.hpp"
#include "common/ZVCacheLocalUtils.hpp"
#include "engine/Reader.hpp"
#include "services/FileNameUtils.hpp"
#include "services/Release.hpp"

#include <climits>

namespace zvcache {
namespace {

/// Renaming cannot mend a package whose model name could not name its file, and a message that advised it
/// would have to show the whole name, however long the package makes it.
void checkModelName(const fl::ustring& packageFile, const fl::ustring& model) {
    if (model.find_first_of(std::u16string_view(u"/\0", 2)) != fl::ustring::npos ||
        fl::i18n::utf8_size(constructZVCacheFileName(model)) > NAME_MAX) {
        throwDiagnostic(Zorvel::cache::zorvelCacheChangedOrCorruptedDetailed(
            packageFile, "its model name '" + fl::i18n::to_string(model) + "' cannot name a file"));
    }
}

} // namespace

bool supportsZVCacheMode(Modes mode, const ZVCacheInfoRoot& record) {
    return supportsZVCacheMode(mode, record, Reader(record->getPkgFile()));
}

bool supportsZVCacheMode(Modes mode, const ZVCacheInfoRoot& record, const Reader& reader) {
    const fl::ustring file = record->getPkgFile();
    checkPackageRelease(record, reader);

    const MasterInformation master = reader.readMasterInformation(record->getModel(), true, file);
    if (!master) {
        return false;
    }
    record->setMasterInformation(master);
    checkModelName(file, master->getModelName());
    if (const auto complaint = findRenaming(file, master->getModelName())) {
        foundation::core::except::raise(*complaint);
    }
    if (!master->supportsReleaseAndPlatform(record->getRelease(), record->getPlatform())) {
        return false;
    }

    const Information extra =
        reader.readExtraInformation(record->getModel(), record->getRelease(), record->getPlatform(), file);
    record->setExtraInformation(extra);
    record->setZvprjVersion(queryZvprjVersion());
    if (record->getZvprjVersion() != extra->getZvprjVersion()) {
        throwDiagnostic(Zorvel::cache::zvprjVersionMismatch(file));
    }
    return extra->supportsMode(mode, record->getTargetSuffix());
}

void checkPackageRelease(const ZVCacheInfoRoot& record, const Reader& reader) {
    const fl::ustring release = reader.getZVCacheRelease();
    if (!zvu::ZorvelVersions::isKnownRelease(zvu::ZorvelRelease::fromString(release))) {
        throwDiagnostic(Zorvel::cache::incompatibleWithCurrentRelease(record->getPkgFile(), release,
                                                                      getCurrentRelease()));
    }
}

std::optional<Zorvel::cache::fileRenamed> findRenaming(const fl::ustring& packageFile,
                                                       const fl::ustring& model) {
    using Path = fl::filesystem::basic_path;
    const Path path(packageFile);
    if (Path(zvsFileNameUtils::ResolveFile(packageFile, path.extension())).stem() == model) {
        return std::nullopt;
    }
    return Zorvel::cache::fileRenamed(path.text(), getZVCacheFile(model, path.parent_path().text()));
}

} // namespace zvcache
