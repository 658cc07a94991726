// The mark of a build folder whose pack has begun and not succeeded.
//
// A pack that fails or is killed has not stored the build, so the next build must pack it again, and the
// next unpack must not restore over it. The info file says so as well, but cannot be rewritten on a full
// disk, where packs fail most. The mark is an empty file beside it, which needs no room for content, and
// bears one of the info file's names, which no pack collects and no restore writes.
#pragma once

#include "common/ZVCacheLocalUtils.hpp"
#include "foundation/Beneath.hpp"
#include "model/InfoFile.hpp"

namespace zvcache {

class UnfinishedPack {
public:
    /// Of the build folder `anchorDir` of the record's model.
    UnfinishedPack(const ZVCacheInfoRoot& record, const fl::ustring& anchorDir)
        : mark_(markOf(anchorDir)), root_(getWriteRoot(record, mark_.text())) {}

    /// Wherever a link may lead, so that no mark goes unseen.
    static bool isMarked(const fl::filesystem::basic_path& anchorDir) {
        return fl::filesystem::exists(markOf(anchorDir));
    }

    void mark() const { fl::filesystem::Beneath(root_).createFile(mark_); }
    void clear() const { fl::filesystem::Beneath(root_).remove(mark_); }

private:
    static fl::filesystem::basic_path markOf(const fl::filesystem::basic_path& anchorDir) {
        return anchorDir / internalFolderName / (fl::ustring(infoFileBaseName) + u".pack_unfinished");
    }

    fl::filesystem::basic_path mark_;
    fl::filesystem::basic_path root_;
};

/// Whether the record's build folder holds a build that its last pack has not stored: the info file says
/// so, or the mark of that pack has stayed.
inline bool lastPackFailed(const ZVCacheInfoRoot& record) {
    const FileAttributesHelper infoFile = record->getFileInfo();
    const bool saysSo = infoFile && infoFile->hasAttributes() && !infoFile->getAttributes()->getPackSuccess();
    return saysSo || (!record->getAnchorDir().empty() && UnfinishedPack::isMarked(record->getAnchorDir()));
}

} // namespace zvcache
