#include "opc/ZipArchive.hpp"

#include "foundation/FileStream.hpp"
#include "opc/Exception.hpp"

#include <zip.h>

#include <deque>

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

class StoredBytes final : public InputStream {
public:
    StoredBytes(zip* archive, zip_uint64_t index)
        : file_(zip_fopen_index(archive, index, ZIP_FL_COMPRESSED), zip_fclose) {
        if (!file_) {
            fail(zip_get_error(archive));
        }
    }

    std::size_t read(std::span<char> buffer) override {
        const zip_int64_t count = zip_fread(file_.get(), buffer.data(), buffer.size());
        if (count < 0) {
            fail(zip_file_get_error(file_.get()));
        }
        return count;
    }

private:
    std::unique_ptr<zip_file, int (*)(zip_file*)> file_;
};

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

/// The archive that is read. libzip reads in small pieces and seeks before each, so it is served from a
/// window onto the file.
class InputSource final : public Source {
public:
    InputSource(fl::filesystem::File file, std::exception_ptr& failure)
        : Source(failure), file_(std::move(file)), size_(file_.size()) {
        // libzip would take it for an archive without entries.
        if (size_ == 0) {
            throw Exception("the file is empty");
        }
    }

    const fl::filesystem::File& file() const { return file_; }

private:
    zip_int64_t handle(zip_source_cmd_t command, void* data, zip_uint64_t length) override {
        switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_SEEKABLE;
        case ZIP_SOURCE_STAT:
            static_cast<zip_stat_t*>(data)->valid = ZIP_STAT_SIZE;
            static_cast<zip_stat_t*>(data)->size = size_;
            return sizeof(zip_stat_t);
        case ZIP_SOURCE_READ:
            return static_cast<zip_int64_t>(read({static_cast<char*>(data), length}));
        case ZIP_SOURCE_SEEK:
            position_ = seekTarget(position_, size_, data, length);
            return 0;
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(position_);
        default:
            return 0;
        }
    }

    std::size_t read(std::span<char> buffer) {
        if (position_ < windowOffset_ || position_ >= windowOffset_ + window_.size()) {
            window_ = {storage_.data(), file_.readAt(position_, storage_)};
            windowOffset_ = position_;
        }
        const std::size_t count = window_.copy(buffer.data(), buffer.size(), position_ - windowOffset_);
        position_ += count;
        return count;
    }

    fl::filesystem::File file_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
    std::uint64_t windowOffset_ = 0;
    std::string_view window_;
    fl::filesystem::Chunk storage_;
};

class EntrySource final : public Source {
public:
    EntrySource(const ZipEntry& entry, std::exception_ptr& failure) : Source(failure), entry_(entry) {}

private:
    zip_int64_t handle(zip_source_cmd_t command, void* data, zip_uint64_t length) override {
        switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_READABLE;
        case ZIP_SOURCE_STAT:
            describe(*static_cast<zip_stat_t*>(data));
            return sizeof(zip_stat_t);
        case ZIP_SOURCE_OPEN:
            stored_ = entry_.openStored();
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

} // namespace

struct ZipArchive::State {
    explicit State(fl::filesystem::File file) : input(std::move(file), failure) {}

    std::exception_ptr failure; // not looked at: libzip reports a failed read in its own words
    InputSource input;
    ArchivePointer archive = openArchive(input, ZIP_RDONLY);
};

ZipArchive::ZipArchive(fl::filesystem::File file) : state_(std::make_unique<State>(std::move(file))) {}

ZipArchive::~ZipArchive() = default;

const fl::filesystem::File& ZipArchive::file() const {
    return state_->input.file();
}

std::vector<ZipEntry> ZipArchive::entries() const {
    zip* archive = state_->archive.get();
    std::vector<ZipEntry> entries;
    for (zip_int64_t index = 0; index < zip_get_num_entries(archive, 0); ++index) {
        zip_stat_t stat;
        if (zip_stat_index(archive, index, 0, &stat) < 0) {
            fail(zip_get_error(archive));
        }
        const std::string name = stat.name;
        if (stat.encryption_method != ZIP_EM_NONE) {
            throw Exception("the entry '" + name + "' is encrypted");
        }
        if (stat.comp_method != ZIP_CM_DEFLATE && stat.comp_method != ZIP_CM_STORE) {
            throw Exception("the entry '" + name + "' is neither stored nor deflated");
        }
        if (!name.ends_with('/')) {
            const ContentInfo content{stat.comp_method == ZIP_CM_DEFLATE, stat.crc, stat.size,
                                      stat.comp_size};
            entries.push_back({name, content, stat.mtime,
                               [archive, index] { return std::make_unique<StoredBytes>(archive, index); }});
        }
    }
    return entries;
}

void ZipArchive::write(const std::deque<ZipEntry>& entries, fl::filesystem::File& output) {
    std::exception_ptr failure;
    OutputSource outputSource(output, failure);
    std::deque<EntrySource> entrySources;

    ArchivePointer archive = openArchive(outputSource, ZIP_CREATE | ZIP_TRUNCATE);
    for (const ZipEntry& entry : entries) {
        addEntry(archive.get(), entry, entrySources.emplace_back(entry, failure).create());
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
