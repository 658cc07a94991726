// Releases of the host, two a year: "2026-1", "2026-2".
#pragma once

#include "foundation/Text.hpp"

#include <compare>

namespace zvu {

/// The host's name for 64-bit Linux.
inline constexpr fl::ustring_view platformTag = u"linux64";

/// Where the host's schemas and relationship types live.
inline constexpr fl::ustring_view schemaBaseUri = u"https://schemas.kelvane.example/";

class ZorvelRelease {
public:
    /// `half` is 0 for the first release of a year and 1 for the second.
    constexpr ZorvelRelease(int year, int half) : year_(year), half_(half) {}

    /// A text that names no release gives one that orders before all that are known.
    static ZorvelRelease fromString(fl::ustring_view text);
    static fl::ustring getCurrentReleaseString();

    auto operator<=>(const ZorvelRelease&) const = default;

private:
    int year_;
    int half_;
};

struct ZorvelVersions {
    /// True from the first release that had a cache up to the running one.
    static bool isKnownRelease(ZorvelRelease release);
};

} // namespace zvu
