#include "common/ModelRefOPCPackage.hpp"
#include "common/PackageNames.hpp"
#include "common/RealFolders.hpp"
#include "foundation/File.hpp"
#include "foundation/FileStream.hpp"
#include "services/FileNameUtils.hpp"

#include <algorithm>
#include <climits>

namespace {

namespace fs = fl::filesystem;

ZvTestingHook checksumChecks({
    .name = "ProtectedModelPartChecksumChecks",
    .description = "For testing purposes, disables the protected model part checksum checks",
    .source = "common/ModelRefOPCPackage",
    .area = "Zorvel Engine [Model Reference]",
    .defaultValue = 1,
});

bool checksAreOn() {
    return checksumChecks.value() >= 1;
}

/// A build would take up a file that is half written or has failed its check.
template <class Action>
void removingOnFailure(const fs::basic_path& file, Action action) {
    try {
        action();
    } catch (...) {
        try {
            fs::remove(file);
        } catch (const fs::filesystem_error&) {
            // The first failure is the one that says what went wrong.
        }
        throw;
    }
}

/// What the names of a package make impossible on disk, whatever the folder holds already.
std::optional<std::string> whyNoFilesCanHave(const std::vector<fl::ustring>& files) {
    const auto shown = [](fl::ustring_view file) {
        constexpr std::size_t enough = 200;
        return '\'' + fl::i18n::to_string(file.substr(0, enough)) + (file.size() > enough ? "...'" : "'");
    };
    const auto hasTooLongSegment = [](fl::ustring_view file) {
        for (std::size_t start = 0; start <= file.size();) {
            const std::size_t end = std::min(file.find(u'/', start), file.size());
            if (fl::i18n::utf8_size(file.substr(start, end - start)) > NAME_MAX) {
                return true;
            }
            start = end + 1;
        }
        return false;
    };
    for (const fl::ustring& file : files) {
        if (fl::i18n::utf8_size(file) >= PATH_MAX || hasTooLongSegment(file)) {
            return "the name " + shown(file) + " is too long for a file";
        }
    }
    // Views, because a package of many files would otherwise hold every path once more.
    std::vector<fl::ustring_view> sorted(files.begin(), files.end());
    std::sort(sorted.begin(), sorted.end(), fl::less_by_units);
    for (auto file = sorted.begin(); file != sorted.end(); ++file) {
        if (std::next(file) != sorted.end() && !fl::less_by_units(*file, *std::next(file))) {
            return "it holds two files " + shown(*file);
        }
        const fl::ustring asFolder = fl::ustring(*file) + u'/';
        const auto below =
            std::lower_bound(file, sorted.end(), fl::ustring_view(asFolder), fl::less_by_units);
        if (below != sorted.end() && below->starts_with(asFolder)) {
            return "it holds both the file " + shown(*file) + " and " + shown(*below);
        }
    }
    return std::nullopt;
}

} // namespace

ZvTestingHook* const ZVTH_ProtectedModelPartChecksumChecks = &checksumChecks;

namespace mdlref {

bool ModelRefOPCPackage::extractionRequired(const Part& part, const Path& target) const {
    return extractionRequired(part, target, fs::symlink_status(target).type);
}

bool ModelRefOPCPackage::extractionRequired(const Part& part, const Path& target,
                                            fs::file_status::Type found) const {
    // A link is no file of the folder, whatever the file that it leads to holds.
    if (found != fs::file_status::Type::regular) {
        return true;
    }
    const zvsvString signature = getStoredChecksumForPart(part);
    require(!signature.empty());
    return helper_.getSaltedHashForFile(target.text()) != signature;
}

void ModelRefOPCPackage::setupForPartExtraction(const Path& target) const {
    setupForPartExtraction(target, fs::symlink_status(target).type);
}

void ModelRefOPCPackage::setupForPartExtraction(const Path& target, fs::file_status::Type found) const {
    if (found == fs::file_status::Type::missing) {
        fs::create_directories(target.parent_path());
        return;
    }
    if (found != fs::file_status::Type::symlink && !zvsFileNameUtils::FileIsWritable(target.text())) {
        exceptionThrower_->throwCannotUnpackFile(target.text(), fileName_);
    }
    try {
        fs::remove(target);
    } catch (const fs::AccessDenied&) {
        exceptionThrower_->throwCannotUnpackFile(target.text(), fileName_);
    }
}

void ModelRefOPCPackage::extractPartToFileName(const Part& part, const zvsvString& file, bool notify) const {
    writePartToFile(part, file, notify);
}

zvsvString ModelRefOPCPackage::writePartToFile(const Part& part, const zvsvString& file, bool notify) const {
    // A link in its place is replaced: writing through it would change a file outside the build folder.
    const auto cannotWrite = [&] { exceptionThrower_->throwCannotUnpackFile(file, fileName_); };
    fs::File output = [&] {
        try {
            return fs::File::create(file);
        } catch (const fs::filesystem_error&) {
            cannotWrite();
            throw;
        }
    }();
    ContentDigest written;
    removingOnFailure(file, [&] {
        const auto content = part.getInputStream();
        fs::Chunk chunk;
        std::uint64_t size = 0;
        while (const std::size_t count = content->read(chunk)) {
            const std::string_view bytes(chunk.data(), count);
            written.add(bytes);
            try {
                output.writeAt(size, bytes);
            } catch (const fs::filesystem_error&) {
                cannotWrite();
            }
            size += count;
        }
    });
    if (notify) {
        zvsFileNameUtils::NotifyPathManager({file});
    }
    return helper_.getSaltedHashForContent(written);
}

void ModelRefOPCPackage::checkExtractedPartConsistency(const Part& part, const zvsvString& file) const {
    checkContent(part, file, [&] { return helper_.getSaltedHashForFile(file); });
}

void ModelRefOPCPackage::checkContent(const Part& part, const zvsvString& file,
                                      const std::function<zvsvString()>& signatureOfFile) const {
    if (checksAreOn()) {
        removingOnFailure(file, [&] {
            const zvsvString signature = getStoredChecksumForPart(part);
            require(signature.empty() || signatureOfFile() == signature);
        });
    }
}

void ModelRefOPCPackage::extractAndVerifyPart(const Part& part, const zvsvString& file, bool notify) const {
    // The digest of what was written, so that the file need not be read back.
    zvsvString written = writePartToFile(part, file, notify);
    checkContent(part, file, [&] { return written; });
}

void ModelRefOPCPackage::checkAndExtractPart(const zvsvString& /*relationshipName*/,
                                             const zvsvString& /*year*/, const Part& part, const Path& target,
                                             bool notify) const {
    const auto found = fs::symlink_status(target).type;
    if (extractionRequired(part, target, found)) {
        setupForPartExtraction(target, found);
        extractAndVerifyPart(part, target.text(), notify);
    }
}

void ModelRefOPCPackage::checkAndExtractPart(const zvsvString& relationshipName, const zvsvString& year,
                                             const Part& part, const Path& target) const {
    checkAndExtractPart(relationshipName, year, part, target, true);
}

void ModelRefOPCPackage::writePartsInRelationshipToDir(const zvsvString& folder, const zvsvString& name,
                                                       const zvsvString& year, const PartMapper& map) const {
    // Every name is judged before anything is written, so that a forged one leaves the folder as it was.
    // The target of parts[i] is targets[i], and a package of many files holds each path once: the list
    // that the path manager is told of at the end.
    const std::size_t count =
        package_->countRelationshipsOfType(getRelationshipType(name, year, getPurpose()));
    std::vector<Part> parts;
    std::vector<fl::ustring> targets;
    parts.reserve(count);
    targets.reserve(count);
    forEachPart(name, year, [&](const Part& part) {
        targets.push_back(mapPart(part, folder, name, map).text());
        require(!checksAreOn() || !getStoredChecksumForPart(part).empty());
        parts.push_back(part);
    });
    if (const auto reason = whyNoFilesCanHave(targets)) {
        exceptionThrower_->throwChangedOrCorruptedDetailed(fileName_, std::runtime_error(*reason));
    }
    reportingDamage([&] {
        RealFolders realFolders(folder);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const Path target(targets[i]);
            realFolders.makeReal(target.parent_path());
            checkAndExtractPart(name, year, parts[i], target, false);
        }
    });
    zvsFileNameUtils::NotifyPathManager(targets);
}

} // namespace mdlref
