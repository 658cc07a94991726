// Every model of a build carries the shared utility code, and mostly the same. The tracker remembers
// what this process has merged, so that it is merged once. It does not know into which folder: the host
// clears it when that changes.
#pragma once

#include "foundation/Text.hpp"

#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace zvcache {

/// The signatures of what has been merged, by relationship name.
std::unordered_map<fl::ustring, std::unordered_set<fl::ustring>>& sharedUtilsTracker();

/// Runs `merge` unless that signature has been merged under that name. Only success is remembered.
void mergeSharedUtils(const fl::ustring& model, const fl::ustring& relationshipName,
                      const fl::ustring& signature, const std::function<void()>& merge);

} // namespace zvcache
