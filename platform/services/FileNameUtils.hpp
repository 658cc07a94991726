// The host's utilities for files by name.
#pragma once

#include "foundation/Text.hpp"

#include <functional>

namespace fl::filesystem {
class File;
}

namespace zvsFileNameUtils {

/// False without the owner-write bit, also for root, whom the kernel would let through.
bool FileIsWritable(const fl::ustring& file);

/// Tells the host that these files may have changed.
void NotifyPathManager(const std::vector<fl::ustring>& files);

/// The absolute path of `file`, with `extension` appended unless it ends in it.
fl::ustring ResolveFile(const fl::ustring& file, const fl::ustring& extension);

} // namespace zvsFileNameUtils

namespace zvu::crypto {

/// The `FileChecksum` of the file's content, for a file that no pass reads or writes anyway.
fl::ustring getFileChecksum(const fl::ustring& file);

/// Of the content behind an open file, whatever its name holds by now.
fl::ustring getFileChecksum(const fl::filesystem::File& file);

} // namespace zvu::crypto

namespace standin {

/// The stand-in keeps no search path, so it only passes notifications on to this, when it is set.
std::function<void(const std::vector<fl::ustring>& files)>& pathManager();

} // namespace standin
