// One run of restoring simulation targets for a host that will not rebuild them. No pack follows, so the
// run leaves no work record behind.
#pragma once

#include "common/Log.hpp"
#include "model/Elements.hpp"

#include <unordered_set>

namespace zvcache {

inline constexpr Logger neverRebuildLogger("Zorvel::zvcache::unpackNeverRebuild");

class ZVCacheNeverRebuild {
public:
    ZVCacheNeverRebuild(bool verbose, fl::ustring topModel);

    bool alreadyProcessed(const fl::ustring& model) const { return processed_.contains(model); }

    /// Restores the model and, when that was needed, the sub-models that its package lists. Each model is
    /// handled once in a run. A failure empties the whole registry.
    void unpackSIMTarget(const fl::ustring& model);

private:
    /// Gives the model's record, which the registry has dropped by then.
    ZVCacheInfoRoot unpackOne(const fl::ustring& model, bool verbose);

    bool verbose_;
    fl::ustring topModel_;
    fl::ustring compiler_;
    std::unordered_set<fl::ustring> processed_;
};

} // namespace zvcache
