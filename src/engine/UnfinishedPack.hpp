// The mark of a build folder whose pack has begun and not succeeded.
//
// A pack that fails or is killed has not stored the build, so the next build must pack it again, and the
// next unpack must not restore over it. The info file says so as well, but cannot be rewritten on a full
// disk, where packs fail most. The mark is an empty file beside it, which needs no room for content, and
// bears one of the info file's names, which no pack collects and no restore writes.
#pragma once

#include "engine/BuildFolderMark.hpp"

namespace zvcache {

class UnfinishedPack : public BuildFolderMark {
public:
    UnfinishedPack(const ZVCacheInfoRoot& record, const fl::ustring& anchorDir)
        : BuildFolderMark(record, anchorDir, markName) {}

    static bool isMarked(const fl::filesystem::basic_path& anchorDir) {
        return BuildFolderMark::isMarked(anchorDir, markName);
    }

    void mark() const { below().createFile(path()); }

private:
    static constexpr const char16_t* markName = u"zorvel_cache.xml.pack_unfinished";
};

/// Whether the record's build folder holds a build that its last pack has not stored: the info file says
/// so, or the mark of that pack has stayed.
inline bool lastPackFailed(const ZVCacheInfoRoot& record) {
    const FileAttributesHelper infoFile = record->getFileInfo();
    const bool saysSo = infoFile && infoFile->hasAttributes() && !infoFile->getAttributes()->getPackSuccess();
    return saysSo || (!record->getAnchorDir().empty() && UnfinishedPack::isMarked(record->getAnchorDir()));
}

} // namespace zvcache
