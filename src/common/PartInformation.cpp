// The part-information part holds one `PartAttributes`. A package in which every part has the name that
// it was requested under has no such part.
#include "common/ElementPart.hpp"
#include "common/ModelRefOPCPackage.hpp"
#include "common/PackageNames.hpp"

namespace mdlref {

using zvcache::PartAttributes;
using zvcache::PartInfo;

void ModelRefOPCPackage::cachePartAttributes() const {
    if (partAttributes_) {
        return;
    }
    const auto model = qx::zero::Model::create();
    const auto relationships = getRelationshipsByType(getPartInformationPartRelationship(getPurpose()));
    if (relationships.empty()) {
        require(!package_->hasPart(getPartInformationPartName()));
        partAttributes_ = PartAttributes::create(model);
        return;
    }

    require(relationships.size() == 1);
    const auto attributes = zvcache::readElementFromPart<PartAttributes>(
        model, getTargetPart(relationships.front()), zvcache::Rows::perFile);
    require(static_cast<bool>(attributes));
    for (const PartInfo& entry : attributes->getPartMap().elements()) {
        // An entry that has lost its part means a part that would be restored under the wrong name.
        const PartName stored(entry->getStoredPartName());
        require(package_->hasPart(stored) && getPart(stored).getName().toString() == stored.toString());
    }
    partAttributes_ = attributes;
}

void ModelRefOPCPackage::recordPartAttributes(const ModelRefOPCPartDefinition& definition) const {
    cachePartAttributes();
    if (definition.storedName != definition.dest) {
        const auto entry = PartInfo::create(partAttributes_->getModel());
        entry->setOrigPartName(definition.dest);
        entry->setStoredPartName(definition.storedName);
        partAttributes_->getPartMapMutable().insert(entry, qx::zero::CollisionResolution::replace);
    }
}

void ModelRefOPCPackage::removePartAttributes(const PartName& name) const {
    cachePartAttributes();
    auto& entries = partAttributes_->getPartMapMutable();
    entries.remove(entries.find(fl::ustring(name.toString())));
}

fl::ustring ModelRefOPCPackage::getOrigPartName(const fl::ustring& storedName) const {
    cachePartAttributes();
    const PartInfo entry = partAttributes_->getPartMap().find(storedName);
    return entry ? entry->getOrigPartName() : storedName;
}

void ModelRefOPCPackage::writeBackPartAttributes() {
    cachePartAttributes();
    const fl::ustring type = getPartInformationPartRelationship(getPurpose());
    deleteInternalPart(type);
    if (partAttributes_->hasPartMap()) {
        zvcache::writeElementToPart(partAttributes_,
                                    createTablePart(getPartInformationPartName(),
                                                    getPartInformationPartContentType(getPurpose()), type),
                                    zvcache::Rows::perFile);
    }
}

} // namespace mdlref
