// Writes below a folder that never go through a link.
//
// A build folder is the user's, and anything in it may be a link to somewhere else: a folder of another
// build, a system folder, a file that should never change. Whatever a restore creates, replaces, removes
// or marks below the folder must stay below it. Looking at each path before writing to it cannot promise
// that, because a link may take a folder's place between the look and the write. So every name here is
// reached from the folder's descriptor, one segment at a time, by calls that refuse to follow a link.
// A link met on the way to a folder is replaced by a real folder, and one in place of a file by the
// file; what either leads to is never touched.
//
// The folder itself is the host's setting, and a link there, or above it, is followed as the user meant.
// An empty one is the working folder, below which every relative path lies.
#pragma once

#include "foundation/File.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fl::filesystem {

class Beneath {
public:
    /// Tells one making of an entry from another: where it lies on the disk, and its times, which `renew`
    /// sets anew.
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t modified = 0; // nanoseconds since the epoch
        std::int64_t changed = 0;
        bool operator==(const Identity&) const = default;
    };

    /// The folder need not exist yet: it is made when something is first written below it.
    explicit Beneath(basic_path root);
    Beneath(const Beneath&) = delete;
    Beneath& operator=(const Beneath&) = delete;
    ~Beneath();

    const basic_path& root() const { return root_; }

    /// Whether the path is the folder or lies below it. Every path handed to the operations below must.
    bool holds(const basic_path& path) const;

    /// Of the entry itself. Missing when a folder on its way is missing, or is no real folder.
    file_status symlinkStatus(const basic_path& path);
    /// Of the entry itself; none where `symlinkStatus` finds it missing.
    std::optional<Identity> identityOf(const basic_path& path);
    /// Gives the entry itself this moment as its modification time, to the nanosecond, so that its
    /// identity differs from any that it had.
    void renew(const basic_path& path);

    /// The folder and each one missing on its way.
    void createDirectories(const basic_path& folder);
    /// One level only: the folder that holds it must exist. False when the folder was there already.
    bool createDirectory(const basic_path& folder);

    /// A new, empty file, with the folders on its way. Whatever had the name before is replaced, never
    /// written into: not through a link, nor through another name of the same file.
    File createFile(const basic_path& path);
    /// A regular file for reading.
    File openFile(const basic_path& path);
    /// The next content of the file, with the folders on its way. Others see the old or the new.
    AtomicFile replaceFile(const basic_path& path);
    /// Both replace the file, as `replaceFile` does: with `content`, or with what `source` holds.
    void writeFile(const basic_path& path, std::string_view content);
    void copyFile(const basic_path& source, const basic_path& path);

    /// Removes a file, a link or an empty folder. False when there was none.
    bool remove(const basic_path& path);
    /// Removes a folder with all that it holds, or a file or a link.
    void removeAll(const basic_path& path);
    /// Removes what replaces of the file left under its temporary names when they were killed, but for
    /// those that a live process still writes.
    void removeLeftTemporaries(const basic_path& path);

    /// Adds to the permission bits of a regular file. One that has other names is replaced by a copy
    /// that has them, and the other names keep theirs.
    void addPermissions(const basic_path& path, std::uint32_t bits);

    /// The names of the entries of a folder, in no order.
    std::vector<ustring> list(const basic_path& folder);

private:
    struct Step {
        std::string name; // of the folder in the one before it, empty for the root
        int descriptor;
        ustring path;
    };

    /// An entry below the root: the descriptor of the folder that holds it, or -1 as `folder` gives, and
    /// its name there. The root itself is no entry, and is refused.
    struct Entry {
        int folder;
        std::string name;
        std::size_t depth; // of its folder
    };

    /// One segment of `path`, which must not leave the folder or name it again.
    static std::string segmentOf(const basic_path& path, ustring_view name);
    std::vector<std::string> segmentsOf(const basic_path& path) const;
    Entry entryOf(const basic_path& path, bool create);
    /// The descriptor of the folder that the first `depth` segments name, or -1 where it is missing or
    /// is no real folder and `create` is false.
    int folder(const std::vector<std::string>& segments, std::size_t depth, bool create);
    int openRoot(bool create);
    /// Closes the open folders but for the first `count`.
    void keepOpen(std::size_t count);
    /// Forgets the open folders from the one named `name` in the folder at `depth` on.
    void forget(std::size_t depth, const std::string& name);
    void removeAllIn(int parent, const basic_path& path, const std::string& name);

    basic_path root_;
    ustring below_;          // what the text of every path below the root begins with
    std::vector<Step> open_; // the folders of the last path, from the root down
};

} // namespace fl::filesystem
