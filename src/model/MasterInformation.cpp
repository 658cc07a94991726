#include "model/Elements.hpp"

namespace zvcache {

void MasterInformation::Impl::addReleaseAndPlatform(const fl::ustring& aRelease,
                                                    const fl::ustring& aPlatform) {
    if (!supportsRelease(aRelease)) {
        const auto entry = ReleaseMap::create(getModel());
        entry->setRelease(aRelease);
        getEntriesMutable().insert(entry, qx::zero::CollisionResolution::refuse);
    }
    if (!supportsPlatform(aRelease, aPlatform)) {
        getEntries().find(aRelease)->getPlatformsMutable().insert(aPlatform);
    }
}

bool MasterInformation::Impl::supportsReleaseAndPlatform(const fl::ustring& aRelease,
                                                         const fl::ustring& aPlatform) const {
    return supportsRelease(aRelease) && supportsPlatform(aRelease, aPlatform);
}

bool MasterInformation::Impl::supportsRelease(const fl::ustring& aRelease) const {
    return static_cast<bool>(getEntries().find(aRelease));
}

bool MasterInformation::Impl::supportsPlatform(const fl::ustring& aRelease,
                                               const fl::ustring& aPlatform) const {
    const ReleaseMap entry = getEntries().find(aRelease);
    return entry && entry->getPlatforms().contains(aPlatform);
}

} // namespace zvcache
