// What the marks that the cache leaves in a build folder share: each is one entry in the folder's
// `klvinternal`, made and removed below the folder that holds the build, and seen wherever a link leads.
#pragma once

#include "common/ZVCacheLocalUtils.hpp"
#include "foundation/Beneath.hpp"
#include "model/InfoFile.hpp"

namespace zvcache {

class BuildFolderMark {
public:
    /// A file, or an empty folder.
    void clear() const { fl::filesystem::Beneath(root_).remove(mark_); }

protected:
    /// Of the build folder `anchorDir` of the record's model.
    BuildFolderMark(const ZVCacheInfoRoot& record, const fl::ustring& anchorDir, const char16_t* name)
        : mark_(markOf(anchorDir, name)), root_(getWriteRoot(record, mark_.text())) {}

    static bool isMarked(const fl::filesystem::basic_path& anchorDir, const char16_t* name) {
        return fl::filesystem::exists(markOf(anchorDir, name));
    }

    /// Where no write goes through a link.
    fl::filesystem::Beneath below() const { return fl::filesystem::Beneath(root_); }
    const fl::filesystem::basic_path& path() const { return mark_; }

private:
    static fl::filesystem::basic_path markOf(const fl::filesystem::basic_path& anchorDir,
                                             const char16_t* name) {
        return anchorDir / internalFolderName / name;
    }

    fl::filesystem::basic_path mark_;
    fl::filesystem::basic_path root_;
};

} // namespace zvcache
