// What a pack or an unpack that is killed leaves of its own, and how the next one takes it away.
//
// Whatever a live process still writes stays: two processes may pack or unpack the same folders at once.
#pragma once

#include "model/Elements.hpp"

namespace zvcache {

// Neither fails: what they cannot take away stays, as it would have without them.

/// The folders of new names that a pack makes in the cache folder and removes again, to learn whether it
/// may write there.
void removeLeftProbes(const fl::ustring& folder);

/// What replaces of the record's package and of the info file of its build folder leave under temporary
/// names.
void removeLeftTemporaries(const ZVCacheInfoRoot& record, const FileAttributesHelper& infoFile);

} // namespace zvcache
