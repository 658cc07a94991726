#include "foundation/File.hpp"

#include "foundation/FileStream.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fl::filesystem {
namespace {

constexpr mode_t newFileMode = 0666;
constexpr const char* ownDescriptors = "/proc/self/fd/";

/// Repeats a system call that a signal interrupted, and throws when it fails.
template <class Call>
auto check(const basic_path& path, Call call) {
    auto result = call();
    while (result < 0 && errno == EINTR) {
        result = call();
    }
    if (result < 0) {
        throw_system_error(path, errno);
    }
    return result;
}

std::string folderOf(const basic_path& path) {
    return path.parent_path().empty() ? "." : path.parent_path().narrow();
}

basic_path temporaryNameFor(const basic_path& target) {
    // Shortened, because the target's own name may be as long as a name can be.
    return tmpnam(target.parent_path(), target.filename().substr(0, 32) + u'.');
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

AtomicFile::AtomicFile(basic_path target) : target_(std::move(target)), file_(create()) {}

AtomicFile::~AtomicFile() {
    if (!temporaryName_.empty()) {
        ::unlink(temporaryName_.narrow().c_str());
    }
}

File AtomicFile::create() {
    // Without a name the file cannot outlive a killed process. Not every file system offers that, and
    // naming it later takes /proc.
    if (::access(ownDescriptors, F_OK) == 0) {
        const int descriptor = ::open(folderOf(target_).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, newFileMode);
        if (descriptor >= 0) {
            return {descriptor, target_};
        }
    }
    temporaryName_ = temporaryNameFor(target_);
    const std::string name = temporaryName_.narrow();
    constexpr int flags = O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC;
    return {check(target_, [&] { return ::open(name.c_str(), flags, newFileMode); }), target_};
}

int AtomicFile::link(const basic_path& name) const {
    const std::string self = ownDescriptors + std::to_string(file_.descriptor_);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.narrow().c_str(), AT_SYMLINK_FOLLOW);
}

void AtomicFile::commit(Durability durability) {
    const bool flush = durability == Durability::survivesMachine;
    if (flush) {
        check(target_, [&] { return ::fsync(file_.descriptor_); });
    }
    const file_status old = status(target_);
    if (old.type == file_status::Type::regular) {
        check(target_, [&] { return ::fchmod(file_.descriptor_, old.permissions); });
    }
    // A new file takes its name directly. Only one that replaces another needs a temporary name first.
    if (!temporaryName_.empty() || link(target_) != 0) {
        if (temporaryName_.empty()) {
            temporaryName_ = temporaryNameFor(target_);
            check(target_, [&] { return link(temporaryName_); });
        }
        const std::string from = temporaryName_.narrow();
        const std::string to = target_.narrow();
        check(target_, [&] { return std::rename(from.c_str(), to.c_str()); });
        temporaryName_ = {};
    }

    if (flush) {
        // The rename has happened, so a folder that cannot be flushed is no reason to report failure.
        const File folder(::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), target_);
        ::fsync(folder.descriptor_);
    }
}

void write_file(const basic_path& path, std::string_view content) {
    AtomicFile next(path);
    next.file().writeAt(0, content);
    next.commit(AtomicFile::Durability::survivesProcess);
}

void copy_file(const basic_path& source, const basic_path& path) {
    AtomicFile next(path);
    std::uint64_t size = 0;
    File::open(source).forEachChunk([&](std::string_view chunk) {
        next.file().writeAt(size, chunk);
        size += chunk.size();
    });
    next.commit(AtomicFile::Durability::survivesProcess);
}

} // namespace fl::filesystem
