#include "opc/ZipArchive.hpp"

#include "foundation/Checksum.hpp"
#include "foundation/FileStream.hpp"
#include "opc/Exception.hpp"

#include <algorithm>
#include <array>
#include <concepts>
#include <optional>

namespace opc::zippackage {
namespace {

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
constexpr std::string_view endSignatureBytes("PK\5\6", 4);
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
constexpr std::uint16_t flagDescriptor = 1 << 3;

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

/// The bytes of the archive that an entry takes at least: its local header, if its name there is the
/// directory's and it has no extra field, and its stored bytes.
struct Span {
    std::uint64_t begin;
    std::uint64_t end;
    std::uint16_t nameSize; // in the directory
};

bool overlap(const Span& one, const Span& other) {
    return one.begin < other.end && other.begin < one.end;
}

// A reader that goes through the file front to back would take a local header that stands after an entry,
// before the next one or the central directory, for an entry of its own. What the directory shows of an
// entry leaves out the extra field of its local header and a data descriptor, which are short, so only a
// space that could hold a header is looked at, and what `ZipArchive::write` makes needs no read.
void refuseHiddenEntries(const fl::filesystem::File& file, const std::vector<Span>& spans,
                         std::uint64_t directoryBegin) {
    for (std::size_t index = 0; index < spans.size(); ++index) {
        const Span& span = spans[index];
        const std::uint64_t next = index + 1 < spans.size() ? spans[index + 1].begin : directoryBegin;
        if (next - span.end < localHeaderSize) {
            continue;
        }
        const std::string bytes = readExactly(file, span.begin, localHeaderSize);
        Fields header(bytes);
        header.skip(26);
        const auto nameSize = header.next<std::uint16_t>();
        const auto extraSize = header.next<std::uint16_t>();
        // One that reaches into what follows it is refused when it is opened.
        const std::uint64_t end = span.end - span.nameSize + nameSize + extraSize;
        if (end <= next && next - end >= localHeaderSize) {
            unusable("bytes stand after one of its entries");
        }
    }
}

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

    /// The date and the time of `moment`, in this order.
    std::pair<std::uint16_t, std::uint16_t> fieldsOf(std::time_t moment) {
        if (!lastMoment_ || moment != lastMoment_->first) {
            std::tm parts{};
            localtime_r(&moment, &parts);
            // The format starts in 1980 and ends in 2107.
            const int year = std::clamp(parts.tm_year - 80, 0, 127);
            const auto date = static_cast<std::uint16_t>(year << 9 | (parts.tm_mon + 1) << 5 | parts.tm_mday);
            const auto time =
                static_cast<std::uint16_t>(parts.tm_hour << 11 | parts.tm_min << 5 | parts.tm_sec / 2);
            lastMoment_.emplace(moment, std::pair{date, time});
        }
        return lastMoment_->second;
    }

private:
    std::optional<std::pair<std::uint32_t, std::time_t>> last_;
    std::optional<std::pair<std::time_t, std::pair<std::uint16_t, std::uint16_t>>> lastMoment_;
};

/// Little-endian fields, appended to a record that is being made in `bytes`, whose room is used again for
/// every record.
class Record {
public:
    explicit Record(std::string& bytes) : bytes_(bytes) { bytes_.clear(); }

    template <std::unsigned_integral Number>
    Record& put(Number value) {
        for (std::size_t i = 0; i < sizeof(Number); ++i) {
            bytes_ += static_cast<char>((value >> (8 * i)) & 0xff);
        }
        return *this;
    }

    Record& put(std::string_view bytes) {
        bytes_ += bytes;
        return *this;
    }

    std::string_view bytes() const { return bytes_; }

private:
    std::string& bytes_;
};

constexpr std::uint32_t saturated32 = 0xffffffff;
constexpr std::uint16_t saturated16 = 0xffff;
constexpr std::uint16_t versionNeeded = 20;
constexpr std::uint16_t versionNeeded64 = 45;
constexpr std::uint16_t versionMadeBy = (3 << 8) | 63; // on Unix, after version 6.3 of the format
constexpr std::uint32_t regularFileAttributes = 0100666U << 16;
constexpr std::uint16_t flagUtf8 = 1 << 11;

/// The value for a field of 32 bits: saturated where it needs the ZIP64 extra field.
std::uint32_t field32(std::uint64_t value) {
    return value >= saturated32 ? saturated32 : static_cast<std::uint32_t>(value);
}

/// The ZIP64 extra field for the values that `field32` saturates, in the order in which they are given.
std::string zip64Extra(std::initializer_list<std::uint64_t> values) {
    const auto count =
        std::count_if(values.begin(), values.end(), [](auto value) { return value >= saturated32; });
    std::string extra;
    if (count > 0) {
        Record field(extra);
        field.put(zip64ExtraField).put(static_cast<std::uint16_t>(count * sizeof(std::uint64_t)));
        for (const std::uint64_t value : values) {
            if (value >= saturated32) {
                field.put(value);
            }
        }
    }
    return extra;
}

/// Readers take a name with this flag as UTF-8, and without it in an old code page.
std::uint16_t nameFlags(std::string_view name) {
    const bool isAscii = std::all_of(name.begin(), name.end(),
                                     [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
    return !isAscii && fl::i18n::is_utf8(name) ? flagUtf8 : 0;
}

/// What a local header and the central directory both say of an entry at `position`, from the version
/// needed to extract it to the size of its extra field, with its sizes as that header gives them. Only the
/// directory needs ZIP64 for an entry that begins past 4 GiB, but a reader may judge by either header.
Record& putDescription(Record& record, const ZipEntry& entry, std::uint64_t position, DosTimes& times,
                       std::uint32_t storedSize, std::uint32_t size, std::string_view extra) {
    const auto [date, time] = times.fieldsOf(entry.modified);
    const bool needsZip64 = std::max({entry.content.size, entry.content.storedSize, position}) >= saturated32;
    return record.put(needsZip64 ? versionNeeded64 : versionNeeded)
        .put(nameFlags(entry.name))
        .put(entry.content.deflated ? methodDeflated : methodStored)
        .put(time)
        .put(date)
        .put(entry.content.crc)
        .put(storedSize)
        .put(size)
        .put(static_cast<std::uint16_t>(entry.name.size()))
        .put(static_cast<std::uint16_t>(extra.size()));
}

/// The archive's bytes, collected into pieces that the file takes at once. The disk writes each piece while
/// the rest is made, so that the flush before the rename waits less. The pieces go front to back, so the
/// checksum of the file is taken as they go.
class Output {
public:
    explicit Output(fl::filesystem::File& file) : file_(file) {}

    std::uint64_t position() const { return flushed_ + used_; }

    void put(std::string_view bytes) {
        while (!bytes.empty()) {
            const std::size_t count = bytes.copy(piece_.data() + used_, piece_.size() - used_);
            used_ += count;
            bytes.remove_prefix(count);
            flushWhenFull();
        }
    }

    /// The rest of `stored`, read straight into the piece; how many bytes that was.
    std::uint64_t copy(InputStream& stored) {
        std::uint64_t copied = 0;
        while (const std::size_t count = stored.read({piece_.data() + used_, piece_.size() - used_})) {
            used_ += count;
            copied += count;
            flushWhenFull();
        }
        return copied;
    }

    void flush() {
        const std::string_view piece(piece_.data(), used_);
        file_.writeAt(flushed_, piece);
        checksum_.add(piece);
        file_.startWriteBack(flushed_, used_);
        flushed_ += used_;
        used_ = 0;
    }

    /// Of what has been flushed.
    fl::ustring checksum() const { return checksum_.text(); }

private:
    void flushWhenFull() {
        if (used_ == piece_.size()) {
            flush();
        }
    }

    fl::filesystem::File& file_;
    std::uint64_t flushed_ = 0;
    std::size_t used_ = 0;
    std::vector<char> piece_ = std::vector<char>(std::size_t{256} * 1024);
    foundation::crypto::FileChecksum checksum_;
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
    // Other readers take the last end signature in the file for the end record, whatever length it gives
    // its comment, so a comment that held another would have them read another central directory and other
    // entries. The last 22 bytes are where they look first, also should the fields of a record there hold
    // those bytes.
    if (end + endSize < tail.size() && tail.find(endSignatureBytes, end + 1) != std::string::npos) {
        unusable("another end record follows its end record");
    }

    Fields record(std::string_view(tail).substr(end + 4, endSize - 4));
    const auto disk = record.next<std::uint16_t>();
    const auto directoryDisk = record.next<std::uint16_t>();
    const auto entriesOnDisk = record.next<std::uint16_t>();
    entryCount_ = record.next<std::uint16_t>();
    directorySize_ = record.next<std::uint32_t>();
    directoryBegin_ = record.next<std::uint32_t>();
    if (disk != 0 || directoryDisk != 0 || entriesOnDisk != entryCount_) {
        unusable("it is split over several files");
    }
    // Other readers find the central directory by where it ends, and take any bytes between it and the record
    // after it for bytes put before the archive, by which they move every offset. So the directory must end
    // there, or they would read another archive out of the same file.
    std::uint64_t directoryEnd = tailBegin + end;
    const char* endRecord = "its end record";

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
        // Readers that look for it right before the locator, whatever the locator says, must find it there.
        if (locatorBegin - recordBegin != end64Size) {
            unusable("its ZIP64 end record does not end where its locator begins");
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
        const auto entries64 = zip64.next<std::uint64_t>();
        const auto size64 = zip64.next<std::uint64_t>();
        const auto begin64 = zip64.next<std::uint64_t>();
        if (entries64OnDisk != entries64) {
            unusable("it is split over several files");
        }
        // Readers that turn to the ZIP64 end record only for a field that is too small read the others from
        // the end record.
        const auto agree = [](std::uint64_t field, std::uint64_t saturated, std::uint64_t value) {
            return field == saturated || field == value;
        };
        if (!agree(entryCount_, saturated16, entries64) || !agree(directorySize_, saturated32, size64) ||
            !agree(directoryBegin_, saturated32, begin64)) {
            unusable("its end record disagrees with its ZIP64 end record");
        }
        entryCount_ = entries64;
        directorySize_ = size64;
        directoryBegin_ = begin64;
        directoryEnd = recordBegin;
        endRecord = "its ZIP64 end record";
    }
    if (directoryBegin_ > directoryEnd || directorySize_ > directoryEnd - directoryBegin_ ||
        entryCount_ > directorySize_ / directoryHeaderSize) {
        unusable("its central directory does not fit");
    }
    if (directoryBegin_ + directorySize_ != directoryEnd) {
        unusable(std::string("its central directory does not end where ") + endRecord + " begins");
    }
}

void ZipArchive::forEachEntry(const std::function<void(ZipEntry&&)>& visit) {
    DirectoryReader directory(file_, directoryBegin_, directorySize_);
    DosTimes times;
    std::vector<Span> spans;
    spans.reserve(entryCount_);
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
        if (position > directoryBegin_ || storedSize > directoryBegin_ - position ||
            localHeaderSize + nameSize > directoryBegin_ - position - storedSize) {
            unusable("the entry '" + entry.name + "' lies outside the archive");
        }
        // Writers list the entries in the order of the archive, so an entry that shares bytes with the one
        // before it is refused before the visitor is given any more of them.
        const Span span{position, position + localHeaderSize + nameSize + storedSize, nameSize};
        if (!spans.empty() && overlap(spans.back(), span)) {
            unusable("the entry '" + entry.name + "' overlaps another");
        }
        spans.push_back(span);
        if (!entry.name.ends_with('/')) {
            entry.content = {method == methodDeflated, crc, size, storedSize};
            entry.position = position;
            visit(std::move(entry));
        }
    }
    if (!directory.atEnd()) {
        unusable("its central directory holds more than its entries");
    }
    const auto byBegin = [](const Span& one, const Span& other) { return one.begin < other.begin; };
    if (!std::is_sorted(spans.begin(), spans.end(), byBegin)) {
        std::sort(spans.begin(), spans.end(), byBegin);
    }
    // A reader that goes through the file front to back would take what stands before the first entry for
    // entries of its own.
    if ((spans.empty() ? directoryBegin_ : spans.front().begin) != 0) {
        unusable("bytes stand before its first entry");
    }
    if (std::adjacent_find(spans.begin(), spans.end(), overlap) != spans.end()) {
        unusable("two entries overlap");
    }
    refuseHiddenEntries(file_, spans, directoryBegin_);
    positions_.clear();
    positions_.reserve(spans.size());
    for (const Span& span : spans) {
        positions_.push_back(span.begin);
    }
}

std::unique_ptr<InputStream> ZipArchive::openStored(const ZipEntry& entry) const {
    const std::uint64_t position = entry.position;
    const std::uint64_t storedSize = entry.content.storedSize;
    const auto next = std::upper_bound(positions_.begin(), positions_.end(), position);
    if (next == positions_.begin() || next[-1] != position) {
        throw Exception("the archive has no entry '" + entry.name + "' there");
    }
    // Where the next entry or the central directory begins, and this entry's bytes must have ended.
    const std::uint64_t limit = next == positions_.end() ? directoryBegin_ : *next;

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
    header.skip(2);
    const auto flags = header.next<std::uint16_t>();
    const auto method = header.next<std::uint16_t>();
    header.skip(4);
    const auto crc = header.next<std::uint32_t>();
    std::uint64_t localStoredSize = header.next<std::uint32_t>();
    std::uint64_t localSize = header.next<std::uint32_t>();
    const auto nameSize = header.next<std::uint16_t>();
    const auto extraSize = header.next<std::uint16_t>();
    const std::uint64_t offset = localHeaderSize + nameSize + extraSize;
    if (offset > limit - position || storedSize > limit - position - offset) {
        unusable("the entry '" + entry.name + "' overlaps what follows it");
    }

    // A reader that goes through the archive front to back sees only the local headers.
    std::string beyondFirst;
    if (offset > read) {
        beyondFirst = readExactly(file_, position + localHeaderSize, nameSize + extraSize);
    }
    Fields names(offset > read ? std::string_view(beyondFirst)
                               : std::string_view(first.data() + localHeaderSize, nameSize + extraSize));
    bool agrees = names.take(nameSize) == entry.name &&
                  method == (entry.content.deflated ? methodDeflated : methodStored);
    // A writer that did not know them beforehand gives the sizes and CRC in a descriptor after the bytes.
    if ((flags & flagDescriptor) == 0) {
        if (localSize == 0xffffffff || localStoredSize == 0xffffffff) {
            readZip64Values(names.take(extraSize), {&localSize, &localStoredSize});
        }
        agrees = agrees && crc == entry.content.crc && localStoredSize == storedSize &&
                 localSize == entry.content.size;
    }
    if (!agrees) {
        unusable("the local header of the entry '" + entry.name + "' disagrees with the central directory");
    }

    const std::uint64_t begin = position + offset;
    const std::size_t filled = offset < read ? std::min<std::uint64_t>(read - offset, storedSize) : 0;
    return std::make_unique<FileRange>(file_, begin, begin + storedSize, std::move(first),
                                       offset < read ? offset : 0, filled);
}

fl::ustring ZipArchive::write(const Entries& entries, fl::filesystem::File& output) {
    Output archive(output);
    DosTimes times;
    std::string header;
    // Where each local header begins, for the central directory.
    std::vector<std::uint64_t> positions;
    entries([&](const ZipEntry& entry, const Opener& openStored) {
        const ContentInfo& content = entry.content;
        if (entry.name.size() > saturated16) {
            throw Exception("the name of the entry '" + entry.name.substr(0, 200) +
                            "...' is too long for ZIP");
        }
        // The sizes are known, so they stand in the local header, ZIP64 or not, and no descriptor follows.
        const bool isLarge = content.size >= saturated32 || content.storedSize >= saturated32;
        std::string extra;
        if (isLarge) {
            Record(extra)
                .put(zip64ExtraField)
                .put(std::uint16_t{16})
                .put(content.size)
                .put(content.storedSize);
        }
        const auto size32 = [&](std::uint64_t value) {
            return isLarge ? saturated32 : static_cast<std::uint32_t>(value);
        };
        positions.push_back(archive.position());
        archive.put(putDescription(Record(header).put(localHeaderSignature), entry, positions.back(), times,
                                   size32(content.storedSize), size32(content.size), extra)
                        .put(entry.name)
                        .put(extra)
                        .bytes());
        if (archive.copy(*openStored()) != content.storedSize) {
            throw Exception("the entry '" + entry.name + "' does not have its stored size");
        }
    });

    const std::uint64_t directoryBegin = archive.position();
    std::size_t index = 0;
    entries([&](const ZipEntry& entry, const Opener& /*openStored*/) {
        if (index == positions.size()) {
            throw Exception("the entries changed while the archive was written");
        }
        const ContentInfo& content = entry.content;
        const std::uint64_t position = positions[index++];
        const std::string extra = zip64Extra({content.size, content.storedSize, position});
        archive.put(putDescription(Record(header).put(directoryHeaderSignature).put(versionMadeBy), entry,
                                   position, times, field32(content.storedSize), field32(content.size), extra)
                        .put(std::uint16_t{0}) // comment
                        .put(std::uint16_t{0}) // disk
                        .put(std::uint16_t{0}) // internal attributes
                        .put(regularFileAttributes)
                        .put(field32(position))
                        .put(entry.name)
                        .put(extra)
                        .bytes());
    });
    if (index != positions.size()) {
        throw Exception("the entries changed while the archive was written");
    }

    const std::uint64_t directoryEnd = archive.position();
    const std::uint64_t count = positions.size();
    const std::uint64_t directorySize = directoryEnd - directoryBegin;
    const bool isLarge =
        count >= saturated16 || directorySize >= saturated32 || directoryBegin >= saturated32;
    if (isLarge) {
        archive.put(Record(header)
                        .put(end64Signature)
                        .put(std::uint64_t{end64Size - 12}) // what follows this field
                        .put(versionMadeBy)
                        .put(versionNeeded64)
                        .put(std::uint32_t{0}) // this disk
                        .put(std::uint32_t{0}) // the directory's disk
                        .put(count)
                        .put(count)
                        .put(directorySize)
                        .put(directoryBegin)
                        .bytes());
        archive.put(Record(header)
                        .put(end64LocatorSignature)
                        .put(std::uint32_t{0}) // the disk of the ZIP64 end record
                        .put(directoryEnd)
                        .put(std::uint32_t{1}) // disks
                        .bytes());
    }
    const auto count16 = static_cast<std::uint16_t>(std::min<std::uint64_t>(count, saturated16));
    archive.put(Record(header)
                    .put(endSignature)
                    .put(std::uint16_t{0}) // this disk
                    .put(std::uint16_t{0}) // the directory's disk
                    .put(count16)
                    .put(count16)
                    .put(field32(directorySize))
                    .put(field32(directoryBegin))
                    .put(std::uint16_t{0}) // comment
                    .bytes());
    archive.flush();
    return archive.checksum();
}

} // namespace opc::zippackage
