#include "foundation/File.hpp"

#include "foundation/FileStream.hpp"
#include "foundation/SystemCall.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fl::filesystem {
namespace {

using detail::check;
using detail::newFileMode;
using detail::retrying;
using detail::tries;

constexpr const char* ownDescriptors = "/proc/self/fd/";

std::string folderOf(const basic_path& path) {
    return path.parent_path().empty() ? "." : path.parent_path().narrow();
}

constexpr std::string_view temporaryEnd = ".tmp";
constexpr std::size_t temporaryDigits = 16;

/// The part of a temporary name that comes from the target's own: all of it where the whole name still
/// fits, as it does but for the longest names. Others of a long name's temporaries share the cut.
std::string temporaryPrefix(const basic_path& target) {
    const std::string name = i18n::to_string(target.filename());
    constexpr std::size_t added = 1 + temporaryDigits + temporaryEnd.size();
    return (name.size() + added <= NAME_MAX ? name : i18n::to_string(target.filename().substr(0, 32))) + '.';
}

bool isHexDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

/// A name in the target's folder that nothing else will choose.
std::string temporaryNameFor(const basic_path& target) {
    return temporaryPrefix(target) + tmpnam({}, {}).narrow();
}

/// `prefix`, then the digits and the end that `tmpnam` gives.
bool isTemporaryOf(std::string_view name, std::string_view prefix) {
    return name.size() == prefix.size() + temporaryDigits + temporaryEnd.size() && name.starts_with(prefix) &&
           name.ends_with(temporaryEnd) && isHexDigits(name.substr(prefix.size(), temporaryDigits));
}

/// Whether the file open as `descriptor` is the one that `name` in `folder` names.
bool isNamed(int folder, const std::string& name, int descriptor) {
    struct stat named {};
    struct stat open {};
    return ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(descriptor, &open) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// A temporary is held under an exclusive lock for as long as its writer lives, and only one that nobody holds
// is what a killed process left. The lock goes with the process, however it ends. Where the file system
// has no such locks, no temporary counts as left.
void hold(int descriptor) {
    retrying([&] { return ::flock(descriptor, LOCK_EX); });
}

/// Removes the temporary `name` in `folder` unless a live process holds it.
void removeUnlessHeld(int folder, const std::string& name) {
    const int descriptor = retrying(
        [&] { return ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
    if (descriptor < 0) {
        return;
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && isNamed(folder, name, descriptor)) {
        ::unlinkat(folder, name.c_str(), 0);
    }
    ::close(descriptor);
}

int openFolder(const basic_path& target) {
    const std::string folder = folderOf(target);
    return check(target, [&] { return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
}

} // namespace

File::File(int descriptor, basic_path path) : descriptor_(descriptor), path_(std::move(path)) {}

File::~File() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

File File::open(const basic_path& path) {
    const std::string name = path.narrow();
    // Without waiting for a writer, should it be a pipe; then it is refused below.
    File file(check(path, [&] { return ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }), path);
    struct stat status {};
    check(path, [&] { return ::fstat(file.descriptor_, &status); });
    if (!S_ISREG(status.st_mode)) {
        throw_system_error(path, EINVAL);
    }
    return file;
}

File File::create(const basic_path& path) {
    const std::string name = path.narrow();
    constexpr int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW;
    const auto open = [&] {
        int descriptor = ::open(name.c_str(), flags, newFileMode);
        // A link in its place goes, and what it leads to stays as it is.
        if (descriptor < 0 && errno == ELOOP && ::unlink(name.c_str()) == 0) {
            descriptor = ::open(name.c_str(), flags, newFileMode);
        }
        return descriptor;
    };
    return {check(path, open), path};
}

File File::createScratch(const basic_path& neighbour) {
    AtomicFile neverCommitted(neighbour);
    return std::move(neverCommitted.file_);
}

std::uint64_t File::size() const {
    return check(path_, [&] { return ::lseek(descriptor_, 0, SEEK_END); });
}

std::size_t File::readAt(std::uint64_t offset, std::span<char> buffer) const {
    std::size_t total = 0;
    while (total < buffer.size()) {
        const auto rest = buffer.subspan(total);
        const auto position = static_cast<off_t>(offset + total);
        const auto count =
            check(path_, [&] { return ::pread(descriptor_, rest.data(), rest.size(), position); });
        if (count == 0) {
            break;
        }
        total += count;
    }
    return total;
}

void File::forEachChunk(const std::function<void(std::string_view)>& consume) const {
    Chunk chunk;
    std::size_t count = chunk.size();
    for (std::uint64_t offset = 0; count == chunk.size(); offset += count) {
        // A short read ends the content as it stood: most files fit one chunk, and need no second call.
        const auto position = static_cast<off_t>(offset);
        count = check(path_, [&] { return ::pread(descriptor_, chunk.data(), chunk.size(), position); });
        consume({chunk.data(), count});
    }
}

std::string File::readAll() const {
    std::string content;
    forEachChunk([&](std::string_view chunk) { content += chunk; });
    return content;
}

void File::writeAt(std::uint64_t offset, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto position = static_cast<off_t>(offset);
        const auto count =
            check(path_, [&] { return ::pwrite(descriptor_, bytes.data(), bytes.size(), position); });
        bytes.remove_prefix(count);
        offset += count;
    }
}

void File::startWriteBack(std::uint64_t offset, std::uint64_t size) const {
    ::sync_file_range(descriptor_, static_cast<off_t>(offset), static_cast<off_t>(size),
                      SYNC_FILE_RANGE_WRITE);
}

AtomicFile::AtomicFile(const basic_path& target) : AtomicFile(openFolder(target), target) {}

AtomicFile::AtomicFile(int folder, basic_path target) try
    : target_(std::move(target)), folder_(folder), name_(i18n::to_string(target_.filename())),
      file_(create()) {
} catch (...) {
    ::close(folder);
}

AtomicFile::~AtomicFile() {
    if (!temporaryName_.empty()) {
        ::unlinkat(folder_, temporaryName_.c_str(), 0);
    }
    ::close(folder_);
}

File AtomicFile::create() {
    // Without a name the file cannot outlive a killed process. Not every file system offers that, and
    // naming it later takes /proc.
    if (::access(ownDescriptors, F_OK) == 0) {
        const int descriptor = ::openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, newFileMode);
        if (descriptor >= 0) {
            hold(descriptor);
            return {descriptor, target_};
        }
    }
    constexpr int flags = O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW;
    for (int attempt = 0; attempt < tries; ++attempt) {
        std::string name = temporaryNameFor(target_);
        File file(check(target_, [&] { return ::openat(folder_, name.c_str(), flags, newFileMode); }),
                  target_);
        hold(file.descriptor_);
        // Another process may have taken it for a left one in the moment before it was held.
        if (isNamed(folder_, name, file.descriptor_)) {
            temporaryName_ = std::move(name);
            return file;
        }
    }
    throw_system_error(target_, ENOENT);
}

int AtomicFile::link(const std::string& name) const {
    const std::string self = ownDescriptors + std::to_string(file_.descriptor_);
    return ::linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW);
}

void detail::removeLeftTemporaries(int folder, const basic_path& target, std::string_view own) {
    std::vector<std::string> names;
    try {
        names = namesIn(folder, target.parent_path());
    } catch (const filesystem_error&) {
        return; // they stay, as they would have without this
    }
    const std::string prefix = temporaryPrefix(target);
    for (const std::string& name : names) {
        if (isTemporaryOf(name, prefix) && name != own) {
            removeUnlessHeld(folder, name);
        }
    }
}

std::vector<std::string> detail::namesIn(int folder, const basic_path& path) {
    const int listed = check(path, [&] { return ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    DIR* const entries = ::fdopendir(listed);
    if (entries == nullptr) {
        const int error = errno;
        ::close(listed);
        throw_system_error(path, error);
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    ::closedir(entries);
    return names;
}

void AtomicFile::commit(Durability durability) {
    const bool flush = durability == Durability::survivesMachine;
    if (flush) {
        check(target_, [&] { return ::fsync(file_.descriptor_); });
    }
    struct stat old {};
    const bool replaces = ::fstatat(folder_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (replaces && S_ISREG(old.st_mode)) {
        check(target_, [&] { return ::fchmod(file_.descriptor_, old.st_mode & 07777); });
    }
    // A new file takes its name directly. Only one that replaces another needs a temporary name first,
    // and a process killed between the link and the rename leaves it: the next one to replace the file
    // takes it away.
    if (!temporaryName_.empty() || link(name_) != 0) {
        if (replaces) {
            detail::removeLeftTemporaries(folder_, target_, temporaryName_);
        }
        if (temporaryName_.empty()) {
            temporaryName_ = temporaryNameFor(target_);
            check(target_, [&] { return link(temporaryName_); });
        }
        check(target_, [&] { return ::renameat(folder_, temporaryName_.c_str(), folder_, name_.c_str()); });
        temporaryName_ = {};
    }

    if (flush) {
        // The rename has happened, so a folder that cannot be flushed is no reason to report failure.
        const File folder(::openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), target_);
        ::fsync(folder.descriptor_);
    }
}

bool isTmpnam(ustring_view name) {
    return isTemporaryOf(i18n::to_string(name), {});
}

bool isTemporaryName(ustring_view name) {
    const std::string narrow = i18n::to_string(name);
    const std::size_t suffix = 1 + temporaryDigits + temporaryEnd.size();
    return narrow.size() > suffix && narrow[narrow.size() - suffix] == '.' &&
           isTemporaryOf(narrow, narrow.substr(0, narrow.size() - suffix + 1));
}

void write_file(const basic_path& path, std::string_view content) {
    AtomicFile next(path);
    next.file().writeAt(0, content);
    next.commit(AtomicFile::Durability::survivesProcess);
}

void copy_file(const basic_path& source, const basic_path& path) {
    AtomicFile next(path);
    copy_content(File::open(source), next);
}

void copy_content(const File& source, AtomicFile& next) {
    std::uint64_t size = 0;
    source.forEachChunk([&](std::string_view chunk) {
        next.file().writeAt(size, chunk);
        size += chunk.size();
    });
    next.commit(AtomicFile::Durability::survivesProcess);
}

} // namespace fl::filesystem
