// Decides whether a work record is to be packed, and if so tells the writer, through the record, what
// that means for its mode.
#pragma once

#include "common/ZVCacheFactory.hpp"
#include "engine/Targets.hpp"

namespace zvcache {

class Preparer {
public:
    virtual ~Preparer() = default;

    /// The outcome is the record's `toBePacked`. A record that is not to be packed is not touched.
    void prepare(const ZVCacheInfoRoot& record);

protected:
    using Keys = std::vector<fl::ustring>;

    virtual bool isApplicable() const { return true; }
    virtual void fillPackInfo() = 0;

    /// Replaces whatever relationships the record named before.
    void setRelationships(const Keys& keys);

    /// The mode's own chart kind and those that all modes share; none for a model without charts.
    Keys charvoxRelationshipKeys(const char16_t* ownKey) const;

    void setZvprojMarkerRelationship();
    void locate(const Target& target);

    /// From the mode's build information. Without that file the record keeps the ones it has.
    void setSubModels();

    ZVCacheInfoRoot record_; // of the last call

private:
    bool toPack() const;
    bool isPkgMissingOrUnsupportedMode() const;
    bool wasLastPackUnsuccessful() const;
};

using PreparerMakerInterface = MakerInterface<Preparer>;

template <class T>
using PreparerMaker = Maker<PreparerMakerInterface, T>;

/// The shared preparer of that class name.
Preparer& getPreparer(const fl::ustring& key);

} // namespace zvcache
