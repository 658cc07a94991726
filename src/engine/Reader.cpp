#include "engine/Reader.hpp"

#include "common/PackageFile.hpp"
#include "common/ZVCacheLocalUtils.hpp"
#include "engine/Messages.hpp"
#include "engine/UnfinishedUnpack.hpp"

#include <algorithm>

namespace zvcache {

using foundation::core::except::raise;

Reader::Reader(zvsvString packagePath) : packagePath_(std::move(packagePath)) {
    mdlref::checkFileReadProperties(packagePath_, exceptionThrower_);
    open_ = reportingDamage(
        [&] { return std::make_unique<OpenPackage>(packagePath_, opc::interfaces::OpenMode::read); });
}

zvsvString Reader::getZVCacheRelease() const {
    return reportingDamage([&] { return open_->getZVCacheRelease(packagePath_); });
}

MasterInformation Reader::readMasterInformation(const qx::zero::Model& model, bool allowMissing,
                                                const fl::ustring& packageFile) const {
    auto information =
        reportingDamage([&] { return readMasterInformationPart(getPackage(), model, packageFile); });
    if (!information) {
        if (const zvsvString release = getZVCacheRelease(); !(allowMissing && isReleaseBefore2018(release))) {
            raise(Zorvel::cache::masterInformationNotFound(packagePath_));
        }
    }
    return information;
}

Information Reader::readExtraInformation(const qx::zero::Model& model, const fl::ustring& release,
                                         const fl::ustring& platform, const fl::ustring& packageFile) const {
    auto information = reportingDamage(
        [&] { return readExtraInformationPart(getPackage(), model, release, platform, packageFile); });
    if (!information) {
        getZVCacheRelease(); // which refuses a ZIP file of another kind as no package, not a damaged one
        raise(Zorvel::cache::extraInformationNotFound(packagePath_, platform, release));
    }
    return information;
}

namespace {

using Path = fl::filesystem::basic_path;

/// What follows the relationship's name, as long as each of its segments is a name of its own.
std::optional<std::vector<fl::ustring_view>> segmentsBelow(const fl::ustring& requestedName,
                                                           const zvsvString& relationshipName) {
    const fl::ustring component = u'/' + relationshipName + u'/';
    const std::size_t position = requestedName.find(component);
    if (position == fl::ustring::npos) {
        return std::nullopt;
    }
    auto segments = fl::split(fl::ustring_view(requestedName).substr(position + component.size()), u'/');
    const auto isUnsafe = [](fl::ustring_view segment) {
        return segment.empty() || segment == u"." || segment == u"..";
    };
    if (std::any_of(segments.begin(), segments.end(), isUnsafe)) {
        return std::nullopt;
    }
    return segments;
}

Path below(const zvsvString& folder, const std::vector<fl::ustring_view>& segments) {
    fl::ustring rest;
    for (const fl::ustring_view segment : segments) {
        rest.append(rest.empty() ? u"" : u"/").append(segment);
    }
    return Path(folder) / rest;
}

/// What the cache keeps for itself: whatever a package holds, restoring it would forge a decision. The
/// unpack's own build folder is marked by then, and the folder of its mark holds its info file. Another
/// mode's folder is marked only before the first of its files changes, and a file in place of that mark's
/// folder then fails to be written.
bool isTheCachesOwn(const Path& file, const Path& cacheFolder) {
    const bool isPackage = file.extension() == getZVCacheExtension() && file.parent_path() == cacheFolder;
    const bool isInternalFolder =
        file.filename() == internalFolderName && UnfinishedUnpack::isMarked(file.parent_path());
    return isPackage || isInternalFolder || isInfoFile(file) || UnfinishedUnpack::isInAMark(file);
}

mdlref::ModelRefOPCPackage::PartMapper restoringInto(const ZVCacheInfoRoot& record,
                                                     const mdlref::Relationship& relationship) {
    return [names = relationship.getCollectedNames(record), cacheFolder = Path(getCacheFolder(record))](
               const fl::ustring& requestedName, const zvsvString& folder,
               const zvsvString& relationshipName) -> std::optional<Path> {
        const auto segments = segmentsBelow(requestedName, relationshipName);
        if (!segments || !names.contains(*segments)) {
            return std::nullopt;
        }
        Path file = below(folder, *segments);
        return isTheCachesOwn(file, cacheFolder) ? std::nullopt : std::optional(std::move(file));
    };
}

} // namespace

std::optional<fl::filesystem::basic_path> mapPartNameToFolder(const fl::ustring& requestedName,
                                                              const zvsvString& folder,
                                                              const zvsvString& relationshipName) {
    const auto segments = segmentsBelow(requestedName, relationshipName);
    return segments ? std::optional(below(folder, *segments)) : std::nullopt;
}

std::optional<MappedRelationship> mapRelationshipToDir(const Reader& reader, const fl::ustring& folder,
                                                       const ZVCacheInfoRoot& record,
                                                       const mdlref::Relationship& relationship,
                                                       bool required) {
    const auto& package = reader.getPackage();
    fl::ustring name = relationship.getRelationshipName(record->getRelease(), record->getPlatform());
    const fl::ustring& year = relationship.getReleaseYear();
    if (!required && !package.hasRelationship(name, year)) {
        package.checkRelationshipIsComplete(name, year);
        return std::nullopt;
    }
    auto parts = package.mapPartsInRelationship(folder, name, year, restoringInto(record, relationship));
    return MappedRelationship{folder, std::move(name), year, std::move(parts), getWriteRoot(record, folder)};
}

} // namespace zvcache
