// What the files by descriptor share: how a system call is repeated and its failure told, and how a
// folder that is open by descriptor is listed. Not for use outside the file system's own sources.
#pragma once

#include "foundation/Filesystem.hpp"

#include <cerrno>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace fl::filesystem::detail {

/// Before the process's file mode creation mask, as for any new file.
inline constexpr mode_t newFileMode = 0666;

/// Of a step that another process may get in the way of: each try loses only to one that puts something in
/// the way at that very moment.
inline constexpr int tries = 8;

/// Repeats a system call that a signal interrupted.
template <class Call>
auto retrying(Call call) {
    auto result = call();
    while (result < 0 && errno == EINTR) {
        result = call();
    }
    return result;
}

/// The same, and throws when the call fails, naming `path`.
template <class Call>
auto check(const basic_path& path, Call call) {
    auto result = retrying(call);
    if (result < 0) {
        throw_system_error(path, errno);
    }
    return result;
}

/// The names that the folder open as `folder` holds, but for its own two. Failures name `path`.
std::vector<std::string> namesIn(int folder, const basic_path& path);

/// Removes from `folder`, which holds `target`, what replaces of the target left under its temporary
/// names, but for `own` and those that a live process still writes.
void removeLeftTemporaries(int folder, const basic_path& target, std::string_view own = {});

} // namespace fl::filesystem::detail
