/*
 * Turns a path into the descriptor of its folder and a last name, then acts on that name with the
 * `*at` calls. `entryOf` checks and splits the path, `folder` walks the segments from the root's
 * descriptor, and the operations work on what these give. The descriptors of the last walk stay in
 * `open_`, so that a run of paths in one folder is walked once. An `Entry` only borrows its
 * descriptor from there, so it has to be used before another path is looked up. Lookups change
 * `open_` too, so calls on one object must not overlap.
 */
#include "foundation/Beneath.hpp"

#include "foundation/SystemCall.hpp"

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fl::filesystem {
namespace {

using detail::namesIn;
using detail::newFileMode;
using detail::retrying;
using detail::tries;

// O_PATH gives a descriptor that serves as a starting point for the `*at` calls without asking for
// read permission on the folder. It cannot be listed, which is why `namesIn` opens "." anew.
constexpr int folderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t newFolderMode = 0777;

// The mask drops the type bits and keeps the permissions with setuid, setgid and sticky: a mode of
// 0100644 gives a regular file with 0644.
file_status statusOf(const struct stat& found) {
    using Type = file_status::Type;
    const Type type = S_ISREG(found.st_mode)   ? Type::regular
                      : S_ISDIR(found.st_mode) ? Type::directory
                      : S_ISLNK(found.st_mode) ? Type::symlink
                                               : Type::other;
    return {type, static_cast<std::uint32_t>(found.st_mode & 07777)};
}

/// Opens the folder `name` in `parent`. Where the name is missing, or is a link, a real folder takes its
/// place when `create` is true, and the result is -1 otherwise.
int openFolderIn(int parent, const std::string& name, const basic_path& path, bool create) {
    // A round that makes the folder does not return it: the next one opens it, with the same
    // refusal of links. If something else takes the name in between, that round deals with it,
    // until the tries run out.
    for (int attempt = 0; attempt < tries; ++attempt) {
        const int descriptor = retrying([&] { return ::openat(parent, name.c_str(), folderFlags); });
        if (descriptor >= 0) {
            return descriptor;
        }
        // Kept at once, since the calls below set errno again.
        const int error = errno;
        // A link is refused as no folder; so is a file, which stays in the way.
        if (error != ENOENT && error != ENOTDIR && error != ELOOP) {
            throw_system_error(path, error);
        }
        if (!create) {
            return -1;
        }
        if (error != ENOENT) {
            // The error alone does not tell a link from a file, so the entry itself is looked at.
            // Only a link may go; anything else is the user's content and ends the walk with
            // ENOTDIR.
            struct stat found {};
            if (::fstatat(parent, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
                !S_ISLNK(found.st_mode)) {
                throw_system_error(path, ENOTDIR);
            }
            if (::unlinkat(parent, name.c_str(), 0) != 0 && errno != ENOENT) {
                throw_system_error(path, errno);
            }
        }
        // EEXIST means that another process was quicker, and the next round looks at what it made.
        if (::mkdirat(parent, name.c_str(), newFolderMode) != 0 && errno != EEXIST) {
            throw_system_error(path, errno);
        }
    }
    throw_system_error(path, ELOOP);
}

/// Of the entry `name` itself in the folder open as `folder`, or -1 as `Beneath::folder` gives; false where
/// it is missing or a folder on its way is no real folder. Failures name `path`.
bool statOfEntry(int folder, const std::string& name, const basic_path& path, struct stat& found) {
    // A descriptor of -1 would make the call fail with EBADF, which would be thrown instead of
    // counting as a missing entry.
    if (folder < 0) {
        return false;
    }
    if (::fstatat(folder, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return false;
        }
        throw_system_error(path, errno);
    }
    return true;
}

[[noreturn]] void refuseOutside(const basic_path& path, const basic_path& root) {
    // A caller's mistake, never the system's, so the system's words would mislead.
    const std::string folder = root.empty() ? "the working folder" : "'" + root.narrow() + "'";
    const std::string reason = "it lies outside " + folder + ", below which all is written";
    throw filesystem_error(
        resource_core::BaseMsgID("fl:filesystem", "OperationFailed", {path.text(), reason}));
}

} // namespace

// `below_` ends in exactly one added slash or none: "/b" gives "/b/", while "/" and the empty root
// stay as they are. Its initializer reads `root_`, which has to be declared before it.
Beneath::Beneath(basic_path root)
    : root_(std::move(root)),
      below_(root_.empty() || root_.text().back() == u'/' ? root_.text() : root_.text() + u'/') {}

Beneath::~Beneath() {
    keepOpen(0);
}

// Closes from the innermost folder outwards and drops each step with its descriptor, so that
// `open_` holds open ones only. A count at or above the present size changes nothing.
void Beneath::keepOpen(std::size_t count) {
    while (open_.size() > count) {
        ::close(open_.back().descriptor);
        open_.pop_back();
    }
}

// Compares text alone. The slash in `below_` keeps "/bc" from passing as a path below "/b", and
// with an empty root an absolute path is refused. A path such as "/b/../x" passes here, and is
// refused by `segmentOf`.
bool Beneath::holds(const basic_path& path) const {
    const ustring& text = path.text();
    return text == root_.text() || (text.size() > below_.size() && text.starts_with(below_) &&
                                    (!root_.empty() || text.front() != u'/'));
}

std::string Beneath::segmentOf(const basic_path& path, ustring_view name) {
    std::string segment = i18n::to_string(name);
    // Either dot name would leave the folder by its name alone, and an empty one names the folder itself.
    // The system ends a name at a NUL, so that one holding it would name another entry.
    if (segment.empty() || segment == "." || segment == ".." || segment.find('\0') != std::string::npos) {
        throw_system_error(path, EINVAL);
    }
    return segment;
}

std::vector<std::string> Beneath::segmentsOf(const basic_path& path) const {
    if (!holds(path)) {
        refuseOutside(path, root_);
    }
    std::vector<std::string> segments;
    const ustring_view below =
        path == root_ ? ustring_view() : ustring_view(path.text()).substr(below_.size());
    // With the root "/b", the path "/b/x/y" leaves "x/y": the first round takes [0, 1) and starts
    // the next at 2, where no slash is found and the size serves as the end. A doubled slash gives
    // an empty segment, which `segmentOf` refuses. The root itself gives no segments.
    for (std::size_t start = 0; start < below.size();) {
        const std::size_t end = std::min(below.find(u'/', start), below.size());
        segments.push_back(segmentOf(path, below.substr(start, end - start)));
        start = end + 1;
    }
    return segments;
}

int Beneath::openRoot(bool create) {
    if (open_.empty()) {
        const std::string name = root_.empty() ? "." : root_.narrow();
        if (name.find('\0') != std::string::npos) { // which would end it early
            throw_system_error(root_, EINVAL);
        }
        // Without O_NOFOLLOW, unlike the folders below, because a link at the root is followed.
        const auto open = [&] {
            return retrying([&] { return ::open(name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
        };
        int descriptor = open();
        if (descriptor < 0 && errno == ENOENT && create) {
            create_directories(root_);
            descriptor = open();
        }
        if (descriptor < 0) {
            if (errno == ENOENT) {
                return -1;
            }
            throw_system_error(root_, errno);
        }
        // The root is always step 0, so the folder at depth n is `open_[n]`. The descriptor is
        // kept until the object goes, so an empty root stays the folder that was the working one
        // at first use.
        open_.push_back({{}, descriptor, root_.text()});
    }
    return open_.front().descriptor;
}

int Beneath::folder(const std::vector<std::string>& segments, std::size_t depth, bool create) {
    if (openRoot(create) < 0) {
        return -1;
    }
    // Paths come in the order of their folders, so most share all of them with the one before.
    std::size_t shared = 0;
    // With a and b open below the root, the segments a, c, y at depth 2 share one step: b is
    // closed, and c is opened in a.
    while (shared < depth && shared + 1 < open_.size() && open_[shared + 1].name == segments[shared]) {
        ++shared;
    }
    // Deeper folders stay open here, so the result is not always the last step. Looking up a
    // parent does not throw away the walk below it.
    if (shared == depth) {
        return open_[depth].descriptor;
    }
    keepOpen(shared + 1);
    for (std::size_t i = shared; i < depth; ++i) {
        // The text names the folder in failures, and `entryOf` later compares it with the start of
        // the next path.
        const basic_path reached = basic_path(open_.back().path) / i18n::to_ustring(segments[i]);
        const int descriptor = openFolderIn(open_.back().descriptor, segments[i], reached, create);
        // The steps opened so far remain, as they are a valid walk to a shorter path.
        if (descriptor < 0) {
            return -1;
        }
        open_.push_back({segments[i], descriptor, reached.text()});
    }
    return open_.back().descriptor;
}

// Called before a removal, as otherwise a later path would find the removed folder by name in
// `open_` and work in a descriptor that no name leads to. Only the child at `depth + 1` and those
// below it are closed, so the folder that holds the entry, which the caller is still using, stays
// open.
void Beneath::forget(std::size_t depth, const std::string& name) {
    if (open_.size() > depth + 1 && open_[depth + 1].name == name) {
        keepOpen(depth + 1);
    }
}

Beneath::Entry Beneath::entryOf(const basic_path& path, bool create) {
    // Most entries lie in the folder of the one before, which needs no look at the folders on its way.
    const ustring& text = path.text();
    // For "/b/x/f" after a walk to "/b/x", the last slash is at 4, the length of the open path,
    // and the text before it is equal. Only "f" is left to check. A slash at 0 takes the full way,
    // as the part before it is empty and would match the text of an empty root.
    const std::size_t end = text.rfind(u'/');
    if (!open_.empty() && end != 0 && end == open_.back().path.size() &&
        text.compare(0, end, open_.back().path) == 0) {
        return {open_.back().descriptor, segmentOf(path, ustring_view(text).substr(end + 1)),
                open_.size() - 1};
    }
    std::vector<std::string> segments = segmentsOf(path);
    // The root has no folder of its own here and no name in one, so operations that accept it have
    // to deal with it before they call this.
    if (segments.empty()) {
        throw_system_error(path, EISDIR);
    }
    const std::size_t depth = segments.size() - 1;
    const int parent = folder(segments, depth, create);
    return {parent, std::move(segments.back()), depth};
}

file_status Beneath::symlinkStatus(const basic_path& path) {
    // `entryOf` would refuse the root with EISDIR.
    if (path == root_) {
        return status(root_);
    }
    const Entry entry = entryOf(path, false);
    struct stat found {};
    if (!statOfEntry(entry.folder, entry.name, path, found)) {
        return {};
    }
    return statusOf(found);
}

std::optional<Beneath::Identity> Beneath::identityOf(const basic_path& path) {
    const Entry entry = entryOf(path, false);
    struct stat found {};
    if (!statOfEntry(entry.folder, entry.name, path, found)) {
        return std::nullopt;
    }
    constexpr std::int64_t perSecond = 1'000'000'000;
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    return Identity{.device = found.st_dev,
                    .inode = found.st_ino,
                    .modified = found.st_mtim.tv_sec * perSecond + found.st_mtim.tv_nsec,
                    .changed = found.st_ctim.tv_sec * perSecond + found.st_ctim.tv_nsec};
}

void Beneath::renew(const basic_path& path) {
    const Entry entry = entryOf(path, false);
    if (entry.folder < 0) {
        throw_system_error(path, ENOENT);
    }
    // The system's own time for a change may be that of its last clock tick, which two renewals a moment
    // apart would share.
    struct timespec times[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT}, {}};
    ::clock_gettime(CLOCK_REALTIME, &times[1]);
    const char* const name = entry.name.c_str();
    // Only its owner may give an entry a time of its own choice; whoever may write it, the time of the tick.
    if (::utimensat(entry.folder, name, times, AT_SYMLINK_NOFOLLOW) != 0 &&
        (errno != EPERM || ::utimensat(entry.folder, name, nullptr, AT_SYMLINK_NOFOLLOW) != 0)) {
        throw_system_error(path, errno);
    }
}

// All segments are walked as folders, the last one included, so the root alone is made when the
// path is the root.
void Beneath::createDirectories(const basic_path& path) {
    const auto segments = segmentsOf(path);
    folder(segments, segments.size(), true);
}

bool Beneath::createDirectory(const basic_path& path) {
    if (path == root_) {
        return false;
    }
    // Not created on the way: a missing parent gives -1, and is reported under the parent's path.
    const Entry entry = entryOf(path, false);
    const int parent = entry.folder;
    if (parent < 0) {
        throw_system_error(path.parent_path(), ENOENT);
    }
    const char* const name = entry.name.c_str();
    struct stat found {};
    if (::fstatat(parent, name, &found, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(found.st_mode)) {
            return false;
        }
        // A link is taken away to make room. A file is left alone, and `mkdirat` then fails with
        // EEXIST.
        if (S_ISLNK(found.st_mode) && ::unlinkat(parent, name, 0) != 0 && errno != ENOENT) {
            throw_system_error(path, errno);
        }
    }
    if (::mkdirat(parent, name, newFolderMode) != 0) {
        throw_system_error(path, errno);
    }
    return true;
}

File Beneath::createFile(const basic_path& path) {
    const Entry entry = entryOf(path, true);
    const int parent = entry.folder;
    const char* const name = entry.name.c_str();
    // O_EXCL makes the open fail on any entry, a link included, so the descriptor is always that
    // of a file made by this very call.
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    for (int attempt = 0; attempt < tries; ++attempt) {
        const int descriptor = retrying([&] { return ::openat(parent, name, flags, newFileMode); });
        if (descriptor >= 0) {
            return {descriptor, path};
        }
        if (errno != EEXIST) {
            throw_system_error(path, errno);
        }
        // Takes away the name only, so a file with other names keeps its content under them. A
        // folder in the way makes this fail, and is not removed.
        if (::unlinkat(parent, name, 0) != 0 && errno != ENOENT) {
            throw_system_error(path, errno);
        }
    }
    throw_system_error(path, EEXIST);
}

File Beneath::openFile(const basic_path& path) {
    const Entry entry = entryOf(path, false);
    if (entry.folder < 0) {
        throw_system_error(path, ENOENT);
    }
    // Without waiting for a writer, should it be a pipe; then it is refused below.
    const int descriptor = retrying([&] {
        return ::openat(entry.folder, entry.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    });
    if (descriptor < 0) {
        throw_system_error(path, errno);
    }
    // Owns the descriptor from here on, so that the throw below closes it. The type is checked on
    // the open file rather than on the name, which could change in between.
    File file(descriptor, path);
    struct stat found {};
    if (::fstat(descriptor, &found) != 0 || !S_ISREG(found.st_mode)) {
        throw_system_error(path, EINVAL);
    }
    return file;
}

AtomicFile Beneath::replaceFile(const basic_path& path) {
    // `AtomicFile` closes the folder descriptor it is given, even when its constructor throws, so
    // it gets a duplicate, and the one in `open_` remains valid.
    const int own = ::fcntl(entryOf(path, true).folder, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        throw_system_error(path, errno);
    }
    return {own, path};
}

void Beneath::writeFile(const basic_path& path, std::string_view content) {
    // If writing throws before the commit, the old file stays and the destructor clears up the new
    // one.
    AtomicFile next = replaceFile(path);
    next.file().writeAt(0, content);
    next.commit(AtomicFile::Durability::survivesProcess);
}

void Beneath::copyFile(const basic_path& source, const basic_path& path) {
    // Opened first, so that a missing source fails before any folder is made for the target. The
    // open file does not depend on `open_`, which the next call may change.
    const File content = openFile(source);
    AtomicFile next = replaceFile(path);
    copy_content(content, next);
}

bool Beneath::remove(const basic_path& path) {
    const Entry entry = entryOf(path, false);
    const int parent = entry.folder;
    if (parent < 0) {
        return false;
    }
    const char* const name = entry.name.c_str();
    // Done even if the removal then fails, which costs no more than opening the folder again.
    forget(entry.depth, entry.name);
    // Linux answers EISDIR for a folder, and only then is it removed as one. A folder that still
    // holds something is refused by the system, and that is thrown.
    if (::unlinkat(parent, name, 0) != 0 &&
        (errno != EISDIR || ::unlinkat(parent, name, AT_REMOVEDIR) != 0)) {
        if (errno == ENOENT) {
            return false;
        }
        throw_system_error(path, errno);
    }
    return true;
}

void Beneath::removeAll(const basic_path& path) {
    const Entry entry = entryOf(path, false);
    if (entry.folder >= 0) {
        forget(entry.depth, entry.name);
        removeAllIn(entry.folder, path, entry.name);
    }
}

void Beneath::removeLeftTemporaries(const basic_path& path) {
    const Entry entry = entryOf(path, false);
    if (entry.folder >= 0) {
        detail::removeLeftTemporaries(entry.folder, path);
    }
}

// Works depth first, since a folder can only be removed once it is empty. Each level keeps one
// descriptor open while its entries go. An entry that vanishes meanwhile counts as removed.
void Beneath::removeAllIn(int parent, const basic_path& path, const std::string& name) {
    struct stat found {};
    if (::fstatat(parent, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return;
        }
        throw_system_error(path, errno);
    }
    if (S_ISDIR(found.st_mode)) {
        // A link put in the folder's place since the look above is refused here, so its target is
        // never emptied.
        const int folder = retrying([&] { return ::openat(parent, name.c_str(), folderFlags); });
        if (folder < 0) {
            throw_system_error(path, errno);
        }
        try {
            // `namesIn` has read all names before the first is removed, so removals do not disturb
            // the listing.
            for (const std::string& entry : namesIn(folder, path)) {
                removeAllIn(folder, path / i18n::to_ustring(entry), entry);
            }
        } catch (...) {
            ::close(folder);
            throw;
        }
        ::close(folder);
    }
    if (::unlinkat(parent, name.c_str(), S_ISDIR(found.st_mode) ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) {
        throw_system_error(path, errno);
    }
}

void Beneath::addPermissions(const basic_path& path, std::uint32_t bits) {
    const File file = openFile(path);
    struct stat found {};
    if (::fstat(file.descriptor_, &found) != 0) {
        throw_system_error(path, errno);
    }
    // Bits are only ever added: 0644 with 0111 gives 0755, and 0755 with 0111 is unchanged and
    // returns without a write.
    const mode_t mode = (found.st_mode & 07777) | (bits & 07777);
    if (mode == (found.st_mode & 07777)) {
        return;
    }
    // The bits belong to the file, not to the name: another name of it, perhaps outside the folder, would
    // get them too. So the name gets a copy of its own first, which has them.
    if (found.st_nlink > 1) {
        AtomicFile copy = replaceFile(path);
        copy_content(file, copy);
        // Has to follow `copy_content`, whose commit gives the copy the permissions of the file it
        // replaces and would undo bits set earlier. The descriptor still refers to the copy after
        // it has taken the name.
        if (::fchmod(copy.file().descriptor_, mode) != 0) {
            throw_system_error(path, errno);
        }
        return;
    }
    if (::fchmod(file.descriptor_, mode) != 0) {
        throw_system_error(path, errno);
    }
}

std::vector<ustring> Beneath::list(const basic_path& path) {
    const auto segments = segmentsOf(path);
    // The root has no segments, so depth 0 gives its own descriptor and it can be listed like any
    // other folder.
    const int listed = folder(segments, segments.size(), false);
    if (listed < 0) {
        throw_system_error(path, ENOENT);
    }
    std::vector<ustring> names;
    for (const std::string& name : namesIn(listed, path)) {
        names.push_back(i18n::to_ustring(name));
    }
    return names;
}

} // namespace fl::filesystem
