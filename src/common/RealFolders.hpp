// A link in place of a folder below the one that a restore writes into would take its files, or its mark,
// outside. The restore replaces such links by real folders and never touches what they lead to.
#pragma once

#include "foundation/Filesystem.hpp"

#include <unordered_set>

namespace mdlref {

class RealFolders {
public:
    /// The root itself is the host's setting and stays as it is.
    explicit RealFolders(const fl::filesystem::basic_path& root);

    /// Removes each link from below the root down to the folder, which the next write then makes real.
    /// Stops at the first that is missing or no folder. Each folder is looked at once.
    void makeReal(const fl::filesystem::basic_path& folder);

private:
    fl::ustring below_;
    std::unordered_set<fl::ustring> known_;
};

} // namespace mdlref
