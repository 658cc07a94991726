#include "engine/Reader.hpp"

#include "common/PackageFile.hpp"
#include "engine/Messages.hpp"

#include <algorithm>

namespace zvcache {

using foundation::core::except::raise;

Reader::Reader(zvsvString packagePath) : packagePath_(std::move(packagePath)) {
    mdlref::checkFileReadProperties(packagePath_, exceptionThrower_);
    open_ = reportingDamage(
        [&] { return std::make_unique<OpenPackage>(packagePath_, opc::interfaces::OpenMode::read); });
}

zvsvString Reader::getPackageRelease() const {
    return reportingDamage([&] { return open_->getRelease(); });
}

MasterInformation Reader::readMasterInformation(const qx::zero::Model& model, bool allowMissing,
                                                const fl::ustring& packageFile) const {
    auto information =
        reportingDamage([&] { return readMasterInformationPart(getPackage(), model, packageFile); });
    if (!information && !(allowMissing && isReleaseBefore2018(getPackageRelease()))) {
        raise(Zorvel::cache::masterInformationNotFound(packagePath_));
    }
    return information;
}

Information Reader::readExtraInformation(const qx::zero::Model& model, const fl::ustring& release,
                                         const fl::ustring& platform, const fl::ustring& packageFile) const {
    auto information = reportingDamage(
        [&] { return readExtraInformationPart(getPackage(), model, release, platform, packageFile); });
    if (!information) {
        raise(Zorvel::cache::extraInformationNotFound(packagePath_, platform, release));
    }
    return information;
}

std::optional<fl::filesystem::basic_path> mapPartNameToFolder(const fl::ustring& requestedName,
                                                              const zvsvString& folder,
                                                              const zvsvString& relationshipName) {
    const fl::ustring component = u'/' + relationshipName + u'/';
    const std::size_t position = requestedName.find(component);
    if (position == fl::ustring::npos) {
        return std::nullopt;
    }
    const fl::ustring rest = requestedName.substr(position + component.size());
    const auto segments = fl::split(rest, u'/');
    const auto isUnsafe = [](fl::ustring_view segment) { return segment.empty() || segment == u".."; };
    if (std::any_of(segments.begin(), segments.end(), isUnsafe) || segments.back() == u".") {
        return std::nullopt;
    }
    return fl::filesystem::basic_path(folder) / rest;
}

void extractRelationshipToDir(const Reader& reader, const zvsvString& folder, const zvsvString& name,
                              const zvsvString& year) {
    reader.getPackage().writePartsInRelationshipToDir(folder, name, year, mapPartNameToFolder);
}

void unpackRelationshipToDir(const Reader& reader, const fl::ustring& folder, const ZVCacheInfoRoot& record,
                             const mdlref::Relationship& relationship) {
    extractRelationshipToDir(reader, folder,
                             relationship.getRelationshipName(record->getRelease(), record->getPlatform()),
                             relationship.getReleaseYear());
}

bool unpackRelationshipIfPresent(const Reader& reader, const fl::ustring& folder,
                                 const ZVCacheInfoRoot& record, const mdlref::Relationship& relationship) {
    const fl::ustring name = relationship.getRelationshipName(record->getRelease(), record->getPlatform());
    if (!reader.getPackage().hasRelationship(name, relationship.getReleaseYear())) {
        reader.getPackage().checkRelationshipIsComplete(name, relationship.getReleaseYear());
        return false;
    }
    extractRelationshipToDir(reader, folder, name, relationship.getReleaseYear());
    return true;
}

} // namespace zvcache
