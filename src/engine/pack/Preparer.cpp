/*
 * Decides whether a record joins the pack and fills in what the pack needs to know. `prepare`
 * stores the record, marks it if it qualifies, and then calls `fillPackInfo`. The helpers below
 * work on that stored record, so they may run only after `prepare` has set it.
 */
#include "engine/pack/Preparer.hpp"

#include "engine/UnfinishedPack.hpp"

namespace zvcache {

Preparer& getPreparer(const fl::ustring& key) {
    return *ZVCacheFactory<PreparerMakerInterface>::Instance().getOrCreate(key);
}

void Preparer::prepare(const ZVCacheInfoRoot& record) {
    record_ = record;
    if (isApplicable() && toPack()) {
        record_->setToBePacked(true);
        fillPackInfo();
    }
}

bool Preparer::toPack() const {
    return record_->getWasTargetBuilt() || isPkgMissingOrUnsupportedMode() || wasLastPackUnsuccessful();
}

// Of the reasons for a skipped unpack, only these two count as the package lacking the mode. With
// another reason, a target that was not built is packed only if the last pack failed.
bool Preparer::isPkgMissingOrUnsupportedMode() const {
    const UnpackReason reason = record_->getUnpackReason();
    return !record_->getUnpacked() && (reason == UnpackReason::UNPACK_SKIP_MISSING_OPC ||
                                       reason == UnpackReason::UNPACK_SKIP_UNSUPPORTED_MODE);
}

bool Preparer::wasLastPackUnsuccessful() const {
    return lastPackFailed(record_);
}

void Preparer::setRelationships(const Keys& keys) {
    record_->getRelationshipsMutable().assign(keys);
}

Preparer::Keys Preparer::charvoxRelationshipKeys(const char16_t* ownKey) const {
    if (!charvoxModelDirExists(record_)) {
        return {};
    }
    return {ownKey, u"ZVCacheRelationshipCharvoxSFunction", u"ZVCacheRelationshipCharvoxSFunctionBinaries",
            u"ZVCacheRelationshipCharvoxJIT", u"ZVCacheRelationshipCharvoxPrecompile"};
}

// Adds to the keys, whereas `setRelationships` replaces them all, so calling that afterwards would
// drop the marker.
void Preparer::setZvprojMarkerRelationship() {
    record_->getRelationshipsMutable().insert(getZvprojMarkerRelationshipName(record_));
}

void Preparer::locate(const Target& target) {
    record_->setAnchorDir(target.anchorDir(record_));
    record_->setTargetFile(target.targetFile(record_));
    record_->setZvprjVersion(queryZvprjVersion());
}

void Preparer::setSubModels() {
    // Without build info, the record keeps the submodels that it has.
    if (const matrix::unique_array info = loadBuildInfo(record_)) {
        record_->getSubModelsMutable().assign(
            matrix::get_ustring_array(vyGetField(info.get(), 0, "modelRefsAll")));
    }
}

} // namespace zvcache
