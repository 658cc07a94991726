#include "common/ModelRefOPCPackage.hpp"
#include "common/PackageNames.hpp"
#include "foundation/File.hpp"
#include "foundation/FileStream.hpp"
#include "services/FileNameUtils.hpp"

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
    digest.addFile(file.text(), [&] { return below.openFile(file); });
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

ModelRefOPCPackage::PartTargets ModelRefOPCPackage::mapPartsInRelationship(const zvsvString& folder,
                                                                           const zvsvString& name,
                                                                           const zvsvString& year,
                                                                           const PartMapper& map) const {
    const std::size_t count =
        package_->countRelationshipsOfType(getRelationshipType(name, year, getPurpose()));
    PartTargets mapped;
    mapped.parts.reserve(count);
    mapped.targets.reserve(count);
    forEachPart(name, year, [&](const Part& part) {
        mapped.targets.push_back(mapPart(part, folder, name, map).text());
        require(!checksAreOn() || !getStoredChecksumForPart(part).empty());
        mapped.parts.push_back(part);
    });
    return mapped;
}

void ModelRefOPCPackage::writeParts(fs::Beneath& below, const PartTargets& mapped,
                                    const ChangeNotice& beforeChanging) const {
    reportingDamage([&] {
        for (std::size_t i = 0; i < mapped.parts.size(); ++i) {
            restorePart(below, mapped.parts[i], mapped.targets[i], beforeChanging);
        }
    });
    zvsFileNameUtils::NotifyPathManager(mapped.targets);
}

void ModelRefOPCPackage::writePartsInRelationshipToDir(const zvsvString& folder, const zvsvString& name,
                                                       const zvsvString& year, const PartMapper& map) const {
    const PartTargets mapped = mapPartsInRelationship(folder, name, year, map);
    if (const auto reason = whyNoFilesCanHave(mapped.targets)) {
        exceptionThrower_->throwChangedOrCorruptedDetailed(fileName_, std::runtime_error(*reason));
    }
    fs::Beneath below(folder);
    writeParts(below, mapped);
}

} // namespace mdlref
