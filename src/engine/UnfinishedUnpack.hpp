// The mark of a build folder whose unpack has begun and not ended.
//
// An unpack that fails or is killed may already have restored the target file, and the next decision
// would then take the half-restored folder for up to date. The mark is an empty folder: making and
// removing it are single steps, it needs no room for content, and folders never go into a package.
#pragma once

#include "common/ZVCacheLocalUtils.hpp"
#include "foundation/Beneath.hpp"
#include "foundation/Text.hpp"
#include "model/InfoFile.hpp"

#include <algorithm>

namespace zvcache {

class UnfinishedUnpack {
public:
    /// Of the build folder `anchorDir` of the record's model.
    UnfinishedUnpack(const ZVCacheInfoRoot& record, const fl::ustring& anchorDir)
        : mark_(markOf(anchorDir)), root_(getWriteRoot(record, mark_.text())) {}

    /// Wherever a link may lead, so that no mark goes unseen.
    static bool isMarked(const fl::filesystem::basic_path& anchorDir) {
        return fl::filesystem::exists(markOf(anchorDir));
    }

    /// Whether the path is a mark, or lies in one, of whichever folder.
    static bool isInAMark(const fl::filesystem::basic_path& path) {
        const auto segments = fl::split(path.text(), u'/');
        const auto isMark = [](fl::ustring_view folder, fl::ustring_view name) {
            return folder == internalFolderName && name == markName;
        };
        return std::adjacent_find(segments.begin(), segments.end(), isMark) != segments.end();
    }

    void mark() const { fl::filesystem::Beneath(root_).createDirectories(mark_); }
    void clear() const { fl::filesystem::Beneath(root_).remove(mark_); }

private:
    static constexpr const char16_t* markName = u"unpack_unfinished";

    static fl::filesystem::basic_path markOf(const fl::filesystem::basic_path& anchorDir) {
        return anchorDir / internalFolderName / markName;
    }

    fl::filesystem::basic_path mark_;
    fl::filesystem::basic_path root_;
};

} // namespace zvcache
