#include "opc/ZipArchive.hpp"

#include "foundation/FileStream.hpp"
#include "opc/Exception.hpp"

#include <zip.h>

#include <algorithm>
#include <array>
#include <deque>
#include <optional>

namespace opc::zippackage {
namespace {

using ArchivePointer = std::unique_ptr<zip, void (*)(zip*)>;

[[noreturn]] void fail(zip_error_t* error) {
    throw Exception(std::string("its ZIP structure is unusable (") + zip_error_strerror(error) + ")");
}

/// A libzip error object of our own.
struct Error : zip_error_t {
    explicit Error(int code = ZIP_ER_OK) : zip_error_t() { zip_error_init_with_code(this, code); }
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    ~Error() { zip_error_fini(this); }
};

std::uint64_t seekTarget(std::uint64_t position, std::uint64_t size, void* arguments, zip_uint64_t length) {
    Error error;
    const zip_int64_t target = zip_source_seek_compute_offset(position, size, arguments, length, &error);
    if (target < 0) {
        fail(&error);
    }
    return target;
}

/// Something that libzip calls back into. An exception cannot cross libzip, so it waits in `failure`.
class Source {
public:
    explicit Source(std::exception_ptr& failure) : failure_(failure) {}
    virtual ~Source() = default;

    zip_source_t* create() {
        Error error;
        zip_source_t* source = zip_source_function_create(&Source::callback, this, &error);
        if (source == nullptr) {
            fail(&error);
        }
        return source;
    }

private:
    virtual zip_int64_t handle(zip_source_cmd_t command, void* data, zip_uint64_t length) = 0;

    static zip_int64_t callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        auto& source = *static_cast<Source*>(self);
        if (command == ZIP_SOURCE_ERROR) {
            const Error error(ZIP_ER_READ);
            return zip_error_to_data(&error, data, length);
        }
        try {
            return source.handle(command, data, length);
        } catch (...) {
            source.failure_ = std::current_exception();
            return -1;
        }
    }

    std::exception_ptr& failure_;
};

class EntrySource final : public Source {
public:
    EntrySource(const ZipEntry& entry, std::size_t index, const ZipArchive::Opener& openStored,
                std::exception_ptr& failure)
        : Source(failure), entry_(entry), index_(index), openStored_(openStored) {}

private:
    zip_int64_t handle(zip_source_cmd_t command, void* data, zip_uint64_t length) override {
        switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_READABLE;
        case ZIP_SOURCE_STAT:
            describe(*static_cast<zip_stat_t*>(data));
            return sizeof(zip_stat_t);
        case ZIP_SOURCE_OPEN:
            stored_ = openStored_(index_);
            return 0;
        case ZIP_SOURCE_READ:
            return static_cast<zip_int64_t>(stored_->read({static_cast<char*>(data), length}));
        default:
            stored_.reset();
            return 0;
        }
    }

    // Given method, sizes and CRC, libzip takes the bytes as they are.
    void describe(zip_stat_t& stat) const {
        stat.valid =
            ZIP_STAT_COMP_METHOD | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_MTIME;
        stat.comp_method = entry_.content.deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
        stat.size = entry_.content.size;
        stat.comp_size = entry_.content.storedSize;
        stat.crc = entry_.content.crc;
        stat.mtime = entry_.modified;
    }

    const ZipEntry& entry_;
    std::size_t index_;
    const ZipArchive::Opener& openStored_;
    std::unique_ptr<InputStream> stored_;
};

/// The new archive. libzip writes in small pieces and goes back to each entry's header once the entry is
/// through, so the tail of the file is kept in memory.
class OutputSource final : public Source {
public:
    OutputSource(fl::filesystem::File& file, std::exception_ptr& failure) : Source(failure), file_(file) {}

private:
    static constexpr std::size_t maxTail = std::size_t{256} * 1024;

    zip_int64_t handle(zip_source_cmd_t command, void* data, zip_uint64_t length) override {
        switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_WRITABLE;
        case ZIP_SOURCE_WRITE:
            write({static_cast<const char*>(data), length});
            return static_cast<zip_int64_t>(length);
        case ZIP_SOURCE_SEEK_WRITE:
            position_ = seekTarget(position_, tailOffset_ + tail_.size(), data, length);
            return 0;
        case ZIP_SOURCE_TELL_WRITE:
            return static_cast<zip_int64_t>(position_);
        case ZIP_SOURCE_COMMIT_WRITE:
            flush();
            return 0;
        default:
            return 0;
        }
    }

    void write(std::string_view bytes) {
        if (position_ < tailOffset_) {
            flush();
            file_.writeAt(position_, bytes);
        } else {
            tail_.replace(position_ - tailOffset_, bytes.size(), bytes);
        }
        position_ += bytes.size();
        if (tail_.size() >= maxTail) {
            flush();
        }
    }

    void flush() {
        file_.writeAt(tailOffset_, tail_);
        // The disk writes while the rest is made, so that the flush before the rename waits less.
        file_.startWriteBack(tailOffset_, tail_.size());
        tailOffset_ += tail_.size();
        tail_.clear();
    }

    fl::filesystem::File& file_;
    std::uint64_t position_ = 0;
    std::uint64_t tailOffset_ = 0;
    std::string tail_;
};

ArchivePointer openArchive(Source& storage, int flags) {
    zip_source_t* source = storage.create();
    Error error;
    ArchivePointer archive(zip_open_from_source(source, flags, &error), zip_discard);
    if (!archive) {
        zip_source_free(source);
        fail(&error);
    }
    return archive;
}

void addEntry(zip* archive, const ZipEntry& entry, zip_source_t* source) {
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
    }
    if (index < 0 ||
        (!entry.content.deflated && zip_set_file_compression(archive, index, ZIP_CM_STORE, 0) < 0)) {
        fail(zip_get_error(archive));
    }
}

/// Little-endian fields of a structure that has been read whole.
class Fields {
public:
    explicit Fields(std::string_view bytes) : bytes_(bytes) {}

    template <class Number>
    Number next() {
        Number value = 0;
        for (std::size_t i = 0; i < sizeof(Number); ++i) {
            value = static_cast<Number>(
                value | static_cast<Number>(static_cast<unsigned char>(bytes_.at(next_ + i))) << (8 * i));
        }
        next_ += sizeof(Number);
        return value;
    }

    std::string_view take(std::size_t count) {
        const std::string_view taken = bytes_.substr(next_, count);
        next_ += taken.size();
        return taken;
    }

    void skip(std::size_t count) { next_ += count; }
    std::size_t left() const { return bytes_.size() - std::min(next_, bytes_.size()); }

private:
    std::string_view bytes_;
    std::size_t next_ = 0;
};

[[noreturn]] void unusable(const std::string& why) {
    throw Exception("its ZIP structure is unusable (" + why + ")");
}

constexpr std::uint32_t localHeaderSignature = 0x04034b50;
constexpr std::uint32_t directoryHeaderSignature = 0x02014b50;
constexpr std::uint32_t endSignature = 0x06054b50;
constexpr std::uint32_t end64Signature = 0x06064b50;
constexpr std::uint32_t end64LocatorSignature = 0x07064b50;
constexpr std::size_t localHeaderSize = 30;
constexpr std::size_t directoryHeaderSize = 46;
constexpr std::size_t endSize = 22;
constexpr std::size_t end64LocatorSize = 20;
constexpr std::size_t end64Size = 56;
constexpr std::uint16_t zip64ExtraField = 0x0001;
constexpr std::uint16_t methodStored = 0;
constexpr std::uint16_t methodDeflated = 8;
constexpr std::uint16_t flagEncrypted = 1;

/// Only at offsets that lie within the file, as those that the end records and the directory give do.
std::string readExactly(const fl::filesystem::File& file, std::uint64_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    if (file.readAt(offset, bytes) != count) {
        unusable("it ends early");
    }
    return bytes;
}

/// The central directory, read front to back through a window.
class DirectoryReader {
public:
    DirectoryReader(const fl::filesystem::File& file, std::uint64_t begin, std::uint64_t size)
        : file_(file), next_(begin), end_(begin + size) {}

    /// The next `count` bytes, valid until the next call.
    std::string_view take(std::size_t count) {
        if (count > end_ - next_) {
            unusable("the central directory ends early");
        }
        if (count > window_.size()) {
            // The rest of the window moves to the front; it is smaller than any field that follows.
            std::copy(window_.begin(), window_.end(), storage_.begin());
            const std::size_t kept = window_.size();
            const std::size_t wanted = std::min<std::uint64_t>(storage_.size() - kept, end_ - next_ - kept);
            if (file_.readAt(next_ + kept, {storage_.data() + kept, wanted}) != wanted) {
                unusable("it ends early");
            }
            window_ = {storage_.data(), kept + wanted};
        }
        const std::string_view taken = window_.substr(0, count);
        window_.remove_prefix(count);
        next_ += count;
        return taken;
    }

    bool atEnd() const { return next_ == end_; }

private:
    const fl::filesystem::File& file_;
    std::uint64_t next_;
    std::uint64_t end_;
    std::string_view window_;
    // Room for the largest header: its name, extra field and comment are each shorter than 64 KiB. Not on
    // the stack, which is the host's.
    std::vector<char> storage_ = std::vector<char>(std::size_t{4} * 64 * 1024);
};

/// What the ZIP64 extra field holds for the fields that are too small for their value.
void readZip64Values(std::string_view extra, std::initializer_list<std::uint64_t*> saturated) {
    Fields fields(extra);
    while (fields.left() >= 4) {
        const auto id = fields.next<std::uint16_t>();
        const auto size = fields.next<std::uint16_t>();
        if (size > fields.left()) {
            unusable("an extra field ends early");
        }
        if (id != zip64ExtraField) {
            fields.skip(size);
            continue;
        }
        Fields values(fields.take(size));
        for (std::uint64_t* value : saturated) {
            if (*value == 0xffffffff) {
                if (values.left() < 8) {
                    unusable("a ZIP64 field is missing");
                }
                *value = values.next<std::uint64_t>();
            }
        }
        return;
    }
    for (const std::uint64_t* value : saturated) {
        if (*value == 0xffffffff) {
            unusable("a ZIP64 field is missing");
        }
    }
}

/// The local times of MS-DOS dates and times, as ZIP keeps them. Entries of one package nearly all share
/// one, and a conversion asks the time zone, so the last one is kept.
class DosTimes {
public:
    std::time_t of(std::uint16_t date, std::uint16_t time) {
        const std::uint32_t both = (std::uint32_t{date} << 16) | time;
        if (!last_ || both != last_->first) {
            std::tm parts{};
            parts.tm_year = ((date >> 9) & 127) + 80;
            parts.tm_mon = ((date >> 5) & 15) - 1;
            parts.tm_mday = date & 31;
            parts.tm_hour = (time >> 11) & 31;
            parts.tm_min = (time >> 5) & 63;
            parts.tm_sec = (time << 1) & 62;
            parts.tm_isdst = -1;
            last_.emplace(both, std::mktime(&parts));
        }
        return last_->second;
    }

private:
    std::optional<std::pair<std::uint32_t, std::time_t>> last_;
};

} // namespace

FileRange::FileRange(const fl::filesystem::File& file, std::uint64_t begin, std::uint64_t end)
    : FileRange(
          file, begin, end,
          std::vector<char>(std::min<std::uint64_t>(std::tuple_size_v<fl::filesystem::Chunk>, end - begin)),
          0, 0) {}

FileRange::FileRange(const fl::filesystem::File& file, std::uint64_t begin, std::uint64_t end,
                     std::vector<char> storage, std::size_t offset, std::size_t filled)
    : file_(file), next_(begin + filled), end_(end), storage_(std::move(storage)) {
    window_ = {storage_.data() + offset, filled};
}

std::size_t FileRange::read(std::span<char> buffer) {
    if (window_.empty() && next_ < end_) {
        const std::size_t wanted = std::min<std::uint64_t>(storage_.size(), end_ - next_);
        try {
            window_ = {storage_.data(), file_.readAt(next_, {storage_.data(), wanted})};
        } catch (const fl::filesystem::filesystem_error& failure) {
            throw Exception(failure.reason());
        }
        if (window_.empty()) {
            unusable("it ends early");
        }
        next_ += window_.size();
    }
    const std::size_t count = window_.copy(buffer.data(), buffer.size());
    window_.remove_prefix(count);
    return count;
}

ZipArchive::ZipArchive(fl::filesystem::File file) : file_(std::move(file)) {
    const std::uint64_t size = file_.size();
    if (size == 0) {
        throw Exception("the file is empty");
    }
    // The end record is followed by a comment of at most 64 KiB, and preceded by the ZIP64 locator.
    const std::uint64_t tailBegin = size - std::min<std::uint64_t>(size, end64LocatorSize + endSize + 0xffff);
    const std::string tail = readExactly(file_, tailBegin, size - tailBegin);
    std::size_t end = std::string::npos;
    for (std::size_t at = tail.size() >= endSize ? tail.size() - endSize + 1 : 0; at-- > 0;) {
        Fields candidate(std::string_view(tail).substr(at, endSize));
        if (candidate.next<std::uint32_t>() == endSignature) {
            candidate.skip(16);
            if (candidate.next<std::uint16_t>() <= tail.size() - at - endSize) {
                end = at;
                break;
            }
        }
    }
    if (end == std::string::npos) {
        unusable("it has no end record");
    }

    Fields record(std::string_view(tail).substr(end + 4, endSize - 4));
    const auto disk = record.next<std::uint16_t>();
    const auto directoryDisk = record.next<std::uint16_t>();
    const auto entriesOnDisk = record.next<std::uint16_t>();
    entryCount_ = record.next<std::uint16_t>();
    directorySize_ = record.next<std::uint32_t>();
    directoryBegin_ = record.next<std::uint32_t>();
    std::uint64_t directoryLimit = tailBegin + end;
    if (disk != 0 || directoryDisk != 0 || entriesOnDisk != entryCount_) {
        unusable("it is split over several files");
    }

    if (end >= end64LocatorSize &&
        Fields(std::string_view(tail).substr(end - end64LocatorSize)).next<std::uint32_t>() ==
            end64LocatorSignature) {
        Fields locator(std::string_view(tail).substr(end - end64LocatorSize + 4, end64LocatorSize - 4));
        locator.skip(4);
        const auto recordBegin = locator.next<std::uint64_t>();
        const std::uint64_t locatorBegin = tailBegin + end - end64LocatorSize;
        if (recordBegin > locatorBegin || locatorBegin - recordBegin < end64Size) {
            unusable("its ZIP64 end record lies outside it");
        }
        const std::string bytes = readExactly(file_, recordBegin, end64Size);
        Fields zip64(bytes);
        if (zip64.next<std::uint32_t>() != end64Signature) {
            unusable("its ZIP64 end record is missing");
        }
        zip64.skip(12);
        if (zip64.next<std::uint32_t>() != 0 || zip64.next<std::uint32_t>() != 0) {
            unusable("it is split over several files");
        }
        const auto entries64OnDisk = zip64.next<std::uint64_t>();
        entryCount_ = zip64.next<std::uint64_t>();
        directorySize_ = zip64.next<std::uint64_t>();
        directoryBegin_ = zip64.next<std::uint64_t>();
        directoryLimit = recordBegin;
        if (entries64OnDisk != entryCount_) {
            unusable("it is split over several files");
        }
    }
    if (directoryBegin_ > directoryLimit || directorySize_ > directoryLimit - directoryBegin_ ||
        entryCount_ > directorySize_ / directoryHeaderSize) {
        unusable("its central directory does not fit");
    }
}

void ZipArchive::forEachEntry(const std::function<void(ZipEntry&&)>& visit) const {
    DirectoryReader directory(file_, directoryBegin_, directorySize_);
    DosTimes times;
    for (std::uint64_t index = 0; index < entryCount_; ++index) {
        Fields header(directory.take(directoryHeaderSize));
        if (header.next<std::uint32_t>() != directoryHeaderSignature) {
            unusable("an entry of the central directory is damaged");
        }
        header.skip(4);
        const auto flags = header.next<std::uint16_t>();
        const auto method = header.next<std::uint16_t>();
        const auto time = header.next<std::uint16_t>();
        const auto date = header.next<std::uint16_t>();
        const auto crc = header.next<std::uint32_t>();
        std::uint64_t storedSize = header.next<std::uint32_t>();
        std::uint64_t size = header.next<std::uint32_t>();
        const auto nameSize = header.next<std::uint16_t>();
        const auto extraSize = header.next<std::uint16_t>();
        const auto commentSize = header.next<std::uint16_t>();
        header.skip(8);
        std::uint64_t position = header.next<std::uint32_t>();

        ZipEntry entry{std::string(directory.take(nameSize)), {}, times.of(date, time), 0};
        readZip64Values(directory.take(extraSize), {&size, &storedSize, &position});
        directory.take(commentSize);
        if (entry.name.find('\0') != std::string::npos) {
            unusable("a name holds a NUL character");
        }
        if ((flags & flagEncrypted) != 0) {
            throw Exception("the entry '" + entry.name + "' is encrypted");
        }
        if (method != methodDeflated && method != methodStored) {
            throw Exception("the entry '" + entry.name + "' is neither stored nor deflated");
        }
        if (position > directoryBegin_ || storedSize > directoryBegin_ - position) {
            unusable("the entry '" + entry.name + "' lies outside the archive");
        }
        if (!entry.name.ends_with('/')) {
            entry.content = {method == methodDeflated, crc, size, storedSize};
            entry.position = position;
            visit(std::move(entry));
        }
    }
    if (!directory.atEnd()) {
        unusable("its central directory holds more than its entries");
    }
}

std::unique_ptr<InputStream> ZipArchive::openStored(std::uint64_t position, std::uint64_t storedSize) const {
    // The header and, for a small entry, all of its bytes in one read: its name and extra field seldom
    // take more than the room left for them.
    constexpr std::uint64_t roomForNames = 1024;
    std::vector<char> first(std::min<std::uint64_t>(std::tuple_size_v<fl::filesystem::Chunk>,
                                                    localHeaderSize + roomForNames + storedSize));
    const std::size_t read = file_.readAt(position, first);
    if (read < localHeaderSize) {
        unusable("it ends early");
    }
    Fields header({first.data(), localHeaderSize});
    if (header.next<std::uint32_t>() != localHeaderSignature) {
        unusable("a local header is missing");
    }
    header.skip(22);
    const auto nameSize = header.next<std::uint16_t>();
    const std::uint64_t offset = localHeaderSize + nameSize + header.next<std::uint16_t>();
    const std::uint64_t begin = position + offset;
    if (begin > directoryBegin_ || storedSize > directoryBegin_ - begin) {
        unusable("an entry lies outside the archive");
    }
    const std::size_t filled = offset < read ? std::min<std::uint64_t>(read - offset, storedSize) : 0;
    return std::make_unique<FileRange>(file_, begin, begin + storedSize, std::move(first),
                                       offset < read ? offset : 0, filled);
}

void ZipArchive::write(const std::deque<ZipEntry>& entries, const Opener& openStored,
                       fl::filesystem::File& output) {
    std::exception_ptr failure;
    OutputSource outputSource(output, failure);
    std::deque<EntrySource> entrySources;

    ArchivePointer archive = openArchive(outputSource, ZIP_CREATE | ZIP_TRUNCATE);
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const ZipEntry& entry = entries[index];
        addEntry(archive.get(), entry, entrySources.emplace_back(entry, index, openStored, failure).create());
    }
    if (zip_close(archive.get()) == 0) {
        std::ignore = archive.release();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (archive) {
        fail(zip_get_error(archive.get()));
    }
}

} // namespace opc::zippackage
