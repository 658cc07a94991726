#include "engine/Leftovers.hpp"

#include "common/ZVCacheLocalUtils.hpp"
#include "foundation/Beneath.hpp"

namespace zvcache {

namespace fs = fl::filesystem;

// A probe is empty until it goes, and one that another pack is probing with at this moment gives it
// nothing to lose: its removal then finds nothing to remove.
void removeLeftProbes(const fl::ustring& folder) {
    try {
        fs::Beneath below(folder);
        for (const fl::ustring& name : below.list(folder)) {
            const fs::basic_path entry = fs::basic_path(folder) / name;
            if (fs::isTmpnam(name) && below.symlinkStatus(entry).type == fs::file_status::Type::directory) {
                try {
                    below.remove(entry);
                } catch (const fs::filesystem_error&) {
                    continue; // not empty, so no probe
                }
            }
        }
    } catch (const fs::filesystem_error&) {
        return;
    }
}

void removeLeftTemporaries(const ZVCacheInfoRoot& record, const FileAttributesHelper& infoFile) {
    const auto removeOf = [](const fl::ustring& root, const fl::ustring& file) {
        try {
            fs::Beneath(root).removeLeftTemporaries(file);
        } catch (const fs::filesystem_error&) {
            return;
        }
    };
    if (const fl::ustring& package = record->getPkgFile(); !package.empty()) {
        removeOf(fs::basic_path(package).parent_path().text(), package);
    }
    removeOf(getWriteRoot(record, infoFile->getAnchorDir()), infoFile->getInfoFileName());
}

} // namespace zvcache
