/*
 * Decides whether a merge of shared code has to run, by looking up its signature under the
 * relationship name in a map that lasts as long as the process.
 */
#include "engine/unpack/SharedUtilsTracker.hpp"

#include "common/Log.hpp"

namespace zvcache {

constexpr Logger logger("Zorvel::zvcache::reader");

std::unordered_map<fl::ustring, std::unordered_set<fl::ustring>>& sharedUtilsTracker() {
    static std::unordered_map<fl::ustring, std::unordered_set<fl::ustring>> tracker;
    return tracker;
}

void mergeSharedUtils(const fl::ustring& model, const fl::ustring& relationshipName,
                      const fl::ustring& signature, const std::function<void()>& merge) {
    auto& tracker = sharedUtilsTracker();
    // The name is tested first because at() throws for an unknown key.
    const bool isMerged =
        tracker.contains(relationshipName) && tracker.at(relationshipName).contains(signature);
    logger.log(logSeverity, model, isMerged ? " - Merge skip: " : " - Merging: ", relationshipName, " ",
               signature);
    if (!isMerged) {
        merge();
        tracker[relationshipName].insert(signature);
    }
}

} // namespace zvcache
