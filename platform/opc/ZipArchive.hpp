// The structure of a ZIP file, ZIP64 included. Entries pass in and out as their stored bytes, so nothing is
// compressed here and an entry can be carried over without being inflated.
//
// Both ways are our own, because a general library keeps several allocations and some hundred bytes for every
// entry, more than the container keeps itself, and a package may hold a hundred thousand.
#pragma once

#include "foundation/File.hpp"
#include "opc/Deflate.hpp"

#include <ctime>
#include <functional>

namespace opc::zippackage {

struct ZipEntry {
    std::string name;
    ContentInfo content;
    std::time_t modified = 0;
    /// In an archive that is read, the offset of the entry's local header.
    std::uint64_t position = 0;
};

/// Reads `[begin, end)` of a file, through a window no larger than the range: a package holds many small
/// entries, and freeing a large buffer for each would have the allocator sort its free lists every time.
class FileRange final : public InputStream {
public:
    FileRange(const fl::filesystem::File& file, std::uint64_t begin, std::uint64_t end);

    /// The same, whose first `filled` bytes stand in `storage` from `offset` on, and which reads the rest
    /// through `storage`.
    FileRange(const fl::filesystem::File& file, std::uint64_t begin, std::uint64_t end,
              std::vector<char> storage, std::size_t offset, std::size_t filled);

    std::size_t read(std::span<char> buffer) override;

private:
    const fl::filesystem::File& file_;
    std::uint64_t next_;
    std::uint64_t end_;
    std::string_view window_;
    std::vector<char> storage_;
};

class ZipArchive {
public:
    /// Reads the central directory. Keeps reading this very file, also after another has taken its name.
    explicit ZipArchive(fl::filesystem::File file);

    /// Without the entries that only stand for folders, in the order of the central directory. Fails when
    /// two entries share bytes, as far as the directory shows, or when bytes stand before the first entry
    /// or enough for a local header after one, also after the visitor has seen them all.
    void forEachEntry(const std::function<void(ZipEntry&&)>& visit);

    /// The stored bytes of an entry that `forEachEntry` gave, once it has returned, while this object lives.
    /// Fails when the entry's local header says otherwise than the central directory, or its bytes reach
    /// into what follows them.
    std::unique_ptr<InputStream> openStored(const ZipEntry& entry) const;

    const fl::filesystem::File& file() const { return file_; }

    /// The stored bytes of the entry that it comes with, while the call that gives them lasts.
    using Opener = std::function<std::unique_ptr<InputStream>()>;
    using Visitor = std::function<void(const ZipEntry& entry, const Opener& openStored)>;
    /// Gives each entry of a new archive to the visitor, in the same order every time that it is called.
    using Entries = std::function<void(const Visitor& visit)>;

    /// Writes the archive front to back, each local header with the sizes and CRC that the entries give,
    /// and in the ZIP64 form wherever a field is too small for its value or the end record for the count.
    /// The entries are gone through twice, for their data and for the central directory, so that none of
    /// them needs to be held here. `output` must be empty; gives the `FileChecksum` of what it then holds.
    static fl::ustring write(const Entries& entries, fl::filesystem::File& output);

private:
    fl::filesystem::File file_;
    std::uint64_t directoryBegin_ = 0;
    std::uint64_t directorySize_ = 0;
    std::uint64_t entryCount_ = 0;
    /// Where the local headers begin, in ascending order, so that the end of each entry is known.
    std::vector<std::uint64_t> positions_;
};

} // namespace opc::zippackage
