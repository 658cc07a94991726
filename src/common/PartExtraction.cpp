#include "common/HostCall.hpp"
#include "common/Messages.hpp"
#include "common/ModelRefOPCPackage.hpp"
#include "common/PackageNames.hpp"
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
void removingOnFailure(fs::Beneath& below, const fs::basic_path& file, Action action) {
    try {
        action();
    } catch (...) {
        try {
            below.remove(file);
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
    fs::Beneath below(target.parent_path());
    return extractionRequired(below, part, target, below.symlinkStatus(target));
}

bool ModelRefOPCPackage::extractionRequired(fs::Beneath& below, const Part& part, const Path& target,
                                            fs::file_status found) const {
    // A link is no file of the folder, whatever the file that it leads to holds.
    if (found.type != fs::file_status::Type::regular) {
        return true;
    }
    const zvsvString signature = getStoredChecksumForPart(part);
    require(!signature.empty());
    return signatureOfFile(below, target) != signature;
}

zvsvString ModelRefOPCPackage::signatureOfFile(fs::Beneath& below, const Path& file) const {
    ContentDigest digest;
    try {
        digest.add(below.openFile(file));
    } catch (const fs::filesystem_error&) {
        zvcache::throwDiagnostic(Zorvel::protectedModel::CouldNotReadFile(file.text()));
    }
    return helper_.getSaltedHashForContent(digest);
}

void ModelRefOPCPackage::setupForPartExtraction(const Path& target) const {
    fs::Beneath below(target.parent_path());
    const fs::file_status found = below.symlinkStatus(target);
    setupForPartExtraction(below, target, found);
    if (found.type == fs::file_status::Type::missing) {
        below.createDirectories(target.parent_path());
    }
}

// The file that is written next makes the folders on its way.
void ModelRefOPCPackage::setupForPartExtraction(fs::Beneath& below, const Path& target,
                                                fs::file_status found) const {
    if (found.type == fs::file_status::Type::missing) {
        return;
    }
    if (found.type != fs::file_status::Type::symlink && !zvsFileNameUtils::FileIsWritable(target.text())) {
        exceptionThrower_->throwCannotUnpackFile(target.text(), fileName_);
    }
    try {
        below.remove(target);
    } catch (const fs::AccessDenied&) {
        exceptionThrower_->throwCannotUnpackFile(target.text(), fileName_);
    }
}

void ModelRefOPCPackage::extractPartToFileName(const Part& part, const zvsvString& file, bool notify) const {
    fs::Beneath below(Path(file).parent_path());
    writePartToFile(below, part, file);
    if (notify) {
        zvsFileNameUtils::NotifyPathManager({file});
    }
}

zvsvString ModelRefOPCPackage::writePartToFile(fs::Beneath& below, const Part& part, const Path& file) const {
    const auto cannotWrite = [&] { exceptionThrower_->throwCannotUnpackFile(file.text(), fileName_); };
    fs::File output = [&] {
        try {
            return below.createFile(file);
        } catch (const fs::filesystem_error&) {
            cannotWrite();
            throw;
        }
    }();
    ContentDigest written;
    removingOnFailure(below, file, [&] {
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
    return helper_.getSaltedHashForContent(written);
}

void ModelRefOPCPackage::checkExtractedPartConsistency(const Part& part, const zvsvString& file) const {
    fs::Beneath below(Path(file).parent_path());
    checkContent(below, part, file, [&] { return signatureOfFile(below, file); });
}

void ModelRefOPCPackage::checkContent(fs::Beneath& below, const Part& part, const Path& file,
                                      const std::function<zvsvString()>& signatureOfFile) const {
    if (checksAreOn()) {
        removingOnFailure(below, file, [&] {
            const zvsvString signature = getStoredChecksumForPart(part);
            require(signature.empty() || signatureOfFile() == signature);
        });
    }
}

void ModelRefOPCPackage::extractAndVerifyPart(const Part& part, const zvsvString& file, bool notify) const {
    fs::Beneath below(Path(file).parent_path());
    // The digest of what was written, so that the file need not be read back.
    zvsvString written = writePartToFile(below, part, file);
    checkContent(below, part, file, [&] { return written; });
    if (notify) {
        zvsFileNameUtils::NotifyPathManager({file});
    }
}

void ModelRefOPCPackage::restorePart(fs::Beneath& below, const Part& part, const Path& target,
                                     const ChangeNotice& beforeChanging) const {
    const fs::file_status found = below.symlinkStatus(target);
    if (extractionRequired(below, part, target, found)) {
        if (beforeChanging) {
            beforeChanging(target);
        }
        setupForPartExtraction(below, target, found);
        zvsvString written = writePartToFile(below, part, target);
        checkContent(below, part, target, [&] { return written; });
    }
}

void ModelRefOPCPackage::checkAndExtractPart(const zvsvString& /*relationshipName*/,
                                             const zvsvString& /*year*/, const Part& part, const Path& target,
                                             bool notify) const {
    fs::Beneath below(target.parent_path());
    restorePart(below, part, target, {});
    if (notify) {
        zvsFileNameUtils::NotifyPathManager({target.text()});
    }
}

void ModelRefOPCPackage::checkAndExtractPart(const zvsvString& relationshipName, const zvsvString& year,
                                             const Part& part, const Path& target) const {
    checkAndExtractPart(relationshipName, year, part, target, true);
}

void ModelRefOPCPackage::writePartsInRelationshipToDir(const zvsvString& folder, const zvsvString& name,
                                                       const zvsvString& year, const PartMapper& map) const {
    fs::Beneath below(folder);
    writePartsInRelationshipToDir(below, folder, name, year, map);
}

void ModelRefOPCPackage::writePartsInRelationshipToDir(fs::Beneath& below, const zvsvString& folder,
                                                       const zvsvString& name, const zvsvString& year,
                                                       const PartMapper& map,
                                                       const ChangeNotice& beforeChanging) const {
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
        for (std::size_t i = 0; i < parts.size(); ++i) {
            restorePart(below, parts[i], targets[i], beforeChanging);
        }
    });
    zvsFileNameUtils::NotifyPathManager(targets);
}

} // namespace mdlref
