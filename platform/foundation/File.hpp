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
    File(int descriptor, basic_path path);

    int descriptor_;
    basic_path path_; // what failures name
};

/// The next content of a file. Others see the old content until `commit`, and all of the new after it.
class AtomicFile {
public:
    enum class Durability { survivesProcess, survivesMachine };

    explicit AtomicFile(basic_path target);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    File& file() { return file_; }

    /// Renames the content into place, with the permissions of the file that it replaces. `file()` stays
    /// open on that content.
    void commit(Durability durability);

private:
    friend class File;
    File create();
    int link(const basic_path& name) const;

    basic_path target_;
    basic_path temporaryName_; // empty while the content has no name
    File file_;
};

/// Both replace the file at `path` in one step.
void write_file(const basic_path& path, std::string_view content);
void copy_file(const basic_path& source, const basic_path& path);

} // namespace fl::filesystem
