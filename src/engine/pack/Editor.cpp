/*
 * Overrides the steps of `Creator::package` that touch stored content, so that the same pack
 * extends a package instead of starting one. The base class opens the package and asks for the
 * master information, then for the extra information of the record's release and platform. Only
 * then are the record's old parts replaced; the information and core properties are written last.
 */
#include "engine/pack/Editor.hpp"

#include "engine/Messages.hpp"

namespace zvcache {

using foundation::core::except::raise;

// The package comes before the record. The record's copies date from its unpack, and writing them back
// would erase whatever has been packed since.
MasterInformation Editor::findMasterInformation() const {
    if (auto stored = readMasterInformationPart(open_->package, record_->getModel(), packagePath_)) {
        return stored;
    }
    // Asked before the record's copy is used, because this call also turns away a ZIP file that is
    // no cache package.
    const fl::ustring release = open_->getZVCacheRelease(packagePath_);
    if (record_->hasMasterInformation()) {
        return record_->getMasterInformation();
    }
    if (!isReleaseBefore2018(release)) {
        raise(Zorvel::cache::masterInformationNotFound(packagePath_));
    }
    return createMasterInformation();
}

Information Editor::findInformation() const {
    const fl::ustring& release = record_->getRelease();
    const fl::ustring& platform = record_->getPlatform();
    // `prepareInfoRoot` adds the release and platform to the master information only after this,
    // so a no here means that they are new to it and a fresh element is right.
    if (!masterInformation_->supportsReleaseAndPlatform(release, platform)) {
        return createInformation();
    }
    if (auto stored =
            readExtraInformationPart(open_->package, record_->getModel(), release, platform, packagePath_)) {
        return stored;
    }
    if (!record_->hasExtraInformation()) {
        raise(Zorvel::cache::extraInformationNotFound(packagePath_, platform, release));
    }
    return record_->getExtraInformation();
}

opc::model::Part Editor::createPart(const fl::ustring& release, const fl::ustring& platform,
                                    const mdlref::Relationship& relationship) {
    // A part that is there is written over, as a second one would break the rule of one part for
    // an info kind.
    const auto existing =
        open_->package.getRelationshipsByType(relationship.getInternalRelationshipType(release, platform));
    return existing.empty() ? Creator::createPart(release, platform, relationship)
                            : open_->package.getTargetPart(existing.front());
}

void Editor::setCoreProperties() {
    // Starts from the stored properties, so that the creation time and version stay.
    opc::kvservices::CoreProperties properties = open_->coreProperties.getCoreProperties();
    properties.setModified(std::chrono::system_clock::now());
    open_->coreProperties.setCoreProperties(properties);
}

std::optional<fl::ustring> Editor::addRelationshipsAndParts() {
    // Deleting goes by type, so it has to come before the adding, or it would take the new parts
    // too.
    deleteRelationships(record_->hasRelationshipsToDelete() ? record_->getRelationshipsToDelete()
                                                            : record_->getRelationships());
    return Creator::addRelationshipsAndParts();
}

void Editor::deleteRelationships(const qx::zero::PrimitiveSet<fl::ustring>& keys) {
    mdlref::ModelRefOPCPackage& package = open_->package;
    for (const fl::ustring& key : keys) {
        const mdlref::Relationship& kind = mdlref::getRelationship(key, record_);
        const fl::ustring name = kind.getRelationshipName(record_->getRelease(), record_->getPlatform());
        const fl::ustring type =
            kind.getInternalRelationshipType(record_->getRelease(), record_->getPlatform());
        for (const opc::model::Relationship& relationship : package.getRelationshipsByType(type)) {
            // Fetched first, as the part is found through the relationship that the next line
            // deletes.
            const opc::model::Part part = package.getTargetPart(relationship);
            package.deleteRelationship(relationship.getID(), name, kind.getReleaseYear());
            package.deletePart(part.getName());
        }
    }
}

} // namespace zvcache
