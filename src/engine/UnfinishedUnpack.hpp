// The mark of a build folder whose unpack has begun and not ended.
//
// An unpack that fails or is killed may already have restored the target file, and the next decision
// would then take the half-restored folder for up to date. The mark is an empty folder: making and
// removing it are single steps, it needs no room for content, and folders never go into a package.
#pragma once

#include "engine/BuildFolderMark.hpp"
#include "foundation/Text.hpp"

#include <algorithm>
#include <optional>

namespace zvcache {

class UnfinishedUnpack : public BuildFolderMark {
public:
    UnfinishedUnpack(const ZVCacheInfoRoot& record, const fl::ustring& anchorDir)
        : BuildFolderMark(record, anchorDir, markName) {}

    static bool isMarked(const fl::filesystem::basic_path& anchorDir) {
        return BuildFolderMark::isMarked(anchorDir, markName);
    }

    /// Whether the path is a mark, or lies in one, of whichever folder.
    static bool isInAMark(const fl::filesystem::basic_path& path) {
        const auto segments = fl::split(path.text(), u'/');
        const auto isMark = [](fl::ustring_view folder, fl::ustring_view name) {
            return folder == internalFolderName && name == markName;
        };
        return std::adjacent_find(segments.begin(), segments.end(), isMark) != segments.end();
    }

    /// Where the mark is there already, as a restore of another mode may find it, it is renewed, so that
    /// a pack that saw it when it began tells that a restore has marked the folder since.
    void mark() const {
        fl::filesystem::Beneath below = this->below();
        below.createDirectories(path());
        try {
            below.renew(path());
        } catch (const fl::filesystem::AccessDenied&) {
            return; // another user's, which stays a mark as it is
        }
    }

    /// None while the folder is not marked.
    std::optional<fl::filesystem::Beneath::Identity> identity() const { return below().identityOf(path()); }

    /// Only while the mark is still the one that `identity` gave.
    void clearIfStill(const fl::filesystem::Beneath::Identity& seen) const {
        fl::filesystem::Beneath below = this->below();
        if (below.identityOf(path()) == seen) {
            below.remove(path());
        }
    }

private:
    static constexpr const char16_t* markName = u"unpack_unfinished";
};

} // namespace zvcache
