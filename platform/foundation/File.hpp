// Files by descriptor, for the places where it matters what a killed process leaves behind.
#pragma once

#include "foundation/Filesystem.hpp"

#include <functional>
#include <span>
#include <utility>

namespace fl::filesystem {

class File {
public:
    /// Only a regular file is opened, so that nothing waits on a pipe.
    static File open(const basic_path& path);

    /// Empties the file at `path` for writing, or makes it. A link there is replaced, never followed.
    static File create(const basic_path& path);

    /// Scratch space beside `neighbour` that has no name, and so vanishes with the process.
    static File createScratch(const basic_path& neighbour);

    File(File&& other) noexcept
        : descriptor_(std::exchange(other.descriptor_, -1)), path_(std::move(other.path_)) {}
    File& operator=(File&&) = delete;
    ~File();

    std::uint64_t size() const;

    /// Fills `buffer` from `offset` on; the result is short only at the end of the file.
    std::size_t readAt(std::uint64_t offset, std::span<char> buffer) const;
    /// The content from the start, as far as the first read that falls short.
    void forEachChunk(const std::function<void(std::string_view)>& consume) const;
    std::string readAll() const;
    void writeAt(std::uint64_t offset, std::string_view bytes);

    /// Has the system begin to write the range to the disk, without waiting for it. Only a hint: it makes
    /// no promise that a flush would make.
    void startWriteBack(std::uint64_t offset, std::uint64_t size) const;

private:
    friend class AtomicFile;
    friend class Beneath;
    File(int descriptor, basic_path path);

    int descriptor_;
    basic_path path_; // what failures name
};

/// The next content of a file. Others see the old content until `commit`, and all of the new after it.
class AtomicFile {
public:
    enum class Durability { survivesProcess, survivesMachine };

    /// In the folder that the path names, reached as the path says.
    explicit AtomicFile(const basic_path& target);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    File& file() { return file_; }

    /// Renames the content into place, with the permissions of the file that it replaces. `file()` stays
    /// open on that content. What a process that has ended left under the target's temporary names goes;
    /// those of a live one stay.
    void commit(Durability durability);

private:
    friend class File;
    friend class Beneath;
    /// Takes `folder`, a descriptor of the folder that holds `target`.
    AtomicFile(int folder, basic_path target);

    File create();
    int link(const std::string& name) const;

    basic_path target_;         // what failures name
    int folder_;                // of the target, by which every name below is reached
    std::string name_;          // of the target in its folder
    std::string temporaryName_; // empty while the content has no name
    File file_;
};

/// Whether a file's name is one that `AtomicFile` gives its content before the rename into place. A
/// process killed between the two leaves it, and it is no file of a build.
bool isTemporaryName(ustring_view name);

/// Both replace the file at `path` in one step.
void write_file(const basic_path& path, std::string_view content);
void copy_file(const basic_path& source, const basic_path& path);

/// Writes all of `source` and commits it.
void copy_content(const File& source, AtomicFile& next);

} // namespace fl::filesystem
