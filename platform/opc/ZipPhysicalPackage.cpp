#include "opc/ZipPhysicalPackage.hpp"

#include "foundation/FileStream.hpp"
#include "opc/Exception.hpp"
#include "opc/ZipArchive.hpp"

#include <map>
#include <optional>
#include <unistd.h>

namespace opc::zippackage {
namespace {

namespace fs = fl::filesystem;
using interfaces::OpenMode;
using model::PartName;

template <class Action>
auto translatingFailures(Action action) {
    try {
        return action();
    } catch (const fs::AccessDenied& failure) {
        throw model::PackagePermissionDenied(failure.reason());
    } catch (const fs::filesystem_error& failure) {
        throw Exception(failure.reason());
    }
}

/// libzip asks for a few KiB at a time, so the bytes are read from the spool in larger pieces. The piece is
/// no larger than the entry: a package holds many small ones, and freeing a large buffer for each would have
/// the allocator sort its free lists again every time.
class SpooledBytes final : public InputStream {
public:
    SpooledBytes(const fs::File& spool, std::uint64_t begin, std::uint64_t end)
        : spool_(spool), next_(begin), end_(end),
          storage_(std::min<std::uint64_t>(std::tuple_size_v<fs::Chunk>, end - begin)) {}

    std::size_t read(std::span<char> buffer) override {
        if (window_.empty() && next_ < end_) {
            const std::size_t wanted = std::min<std::uint64_t>(storage_.size(), end_ - next_);
            window_ = {storage_.data(), translatingFailures([&] {
                           return spool_.readAt(next_, {storage_.data(), wanted});
                       })};
            next_ += window_.size();
        }
        const std::size_t count = window_.copy(buffer.data(), buffer.size());
        window_.remove_prefix(count);
        return count;
    }

private:
    const fs::File& spool_;
    std::uint64_t next_;
    std::uint64_t end_;
    std::string_view window_;
    std::vector<char> storage_;
};

/// The stored bytes of everything written since the package was opened, one entry after another.
struct Spool {
    explicit Spool(const fs::basic_path& package) : file(fs::File::createScratch(package)) {}

    void append(std::string_view bytes) {
        translatingFailures([&] { file.writeAt(size, bytes); });
        size += bytes.size();
    }

    fs::File file;
    std::uint64_t size = 0;
    Deflater deflater{[this](std::string_view bytes) { append(bytes); }};
    bool inUse = false;
};

} // namespace

struct ZipPhysicalPackage::Storage {
    Storage(const fs::basic_path& file, OpenMode mode) : path(file) {
        if (mode != OpenMode::create) {
            load();
        }
        if (mode == OpenMode::readWrite) {
            // Renaming a file into place would replace a link, and would not notice a read-only file, nor
            // one that another user owns.
            path = fs::canonical(path);
            if ((fs::status(path).permissions & fs::file_status::owner_write) == 0) {
                throw model::PackagePermissionDenied("the package is read-only");
            }
            if (::access(path.narrow().c_str(), W_OK) != 0) {
                throw model::PackagePermissionDenied("this user may not write the package");
            }
        }
        if (mode != OpenMode::read) {
            spool.emplace(path);
        }
    }

    void load() {
        for (ZipEntry& entry : original.emplace(fs::File::open(path)).entries()) {
            // Appended, so that the name that the package keeps has no room to grow.
            PartName item(fl::ustring(u"/").append(fl::i18n::to_ustring_lossy(entry.name)));
            const auto [place, isNew] = entries.try_emplace(std::move(item), std::move(entry));
            if (!isNew) {
                throw Exception("the entry '" + entry.name + "' occurs twice");
            }
            // Only a name that is not UTF-8 differs from its item's.
            if (nameOfItem(place->first) == place->second.name) {
                place->second.name.clear();
                place->second.name.shrink_to_fit();
            }
        }
    }

    void requireWritable() const {
        if (!spool) {
            throw model::PackagePermissionDenied("the package is open for reading only");
        }
        if (isCommitted) {
            throw Exception("the package has been committed");
        }
    }

    /// What a commit writes. In a package of many small parts, the names in the table would take much of
    /// the room that the archive's own structures need.
    std::deque<ZipEntry> takeEntries() {
        requireWritable();
        isCommitted = true;
        std::deque<ZipEntry> taken;
        while (!entries.empty()) {
            auto node = entries.extract(entries.begin());
            node.mapped().name = nameOf(node.key(), node.mapped());
            taken.push_back(std::move(node.mapped()));
        }
        return taken;
    }

    static std::string nameOfItem(const PartName& item) {
        return fl::i18n::to_string(fl::ustring_view(item.toString()).substr(1));
    }

    static std::string nameOf(const PartName& item, const ZipEntry& entry) {
        return entry.name.empty() ? nameOfItem(item) : entry.name;
    }

    fs::basic_path path;
    std::optional<ZipArchive> original;
    std::optional<Spool> spool;
    // An entry whose name is its item's, as every one written since `open` is, leaves it empty here.
    std::map<PartName, ZipEntry> entries;
    bool isCommitted = false;
    std::unique_ptr<fs::AtomicFile> committed;
};

class ZipPhysicalPackage::EntryWriter final : public OutputStream {
public:
    EntryWriter(Storage& storage, PartName item, interfaces::CompressionType compression)
        : entries_(storage.entries), spool_(*storage.spool), item_(std::move(item)), begin_(spool_.size) {
        if (spool_.inUse) {
            throw Exception("another part is still being written");
        }
        spool_.deflater.begin(static_cast<int>(compression));
        spool_.inUse = true;
    }

    ~EntryWriter() override {
        if (isOpen_) {
            spool_.inUse = false;
        }
    }

    void write(std::string_view bytes) override { deflater().add(bytes); }

    void close() override {
        const ContentInfo content = deflater().finish();
        const auto openStored = [&file = spool_.file, begin = begin_, end = spool_.size] {
            return std::make_unique<SpooledBytes>(file, begin, end);
        };
        entries_.insert_or_assign(item_, ZipEntry{{}, content, std::time(nullptr), openStored});
        isOpen_ = spool_.inUse = false;
    }

private:
    Deflater& deflater() const {
        if (!isOpen_) {
            throw Exception("the part's stream has been closed");
        }
        return spool_.deflater;
    }

    std::map<PartName, ZipEntry>& entries_;
    Spool& spool_;
    PartName item_;
    std::uint64_t begin_;
    bool isOpen_ = true;
};

ZipPhysicalPackage::ZipPhysicalPackage(fl::ustring path, bool mustExist)
    : path_(std::move(path)), mustExist_(mustExist) {}

ZipPhysicalPackage::~ZipPhysicalPackage() = default;

ZipPhysicalPackage::Storage& ZipPhysicalPackage::storage() const {
    if (!storage_) {
        throw Exception("the package is not open");
    }
    return *storage_;
}

void ZipPhysicalPackage::open(OpenMode mode) {
    if (mustExist_ && mode == OpenMode::create) {
        throw Exception("an existing package cannot be opened as a new one");
    }
    storage_ = translatingFailures([&] { return std::make_unique<Storage>(path_, mode); });
}

std::vector<PartName> ZipPhysicalPackage::items() const {
    std::vector<PartName> items;
    for (const auto& [item, entry] : storage().entries) {
        items.push_back(item);
    }
    return items;
}

bool ZipPhysicalPackage::has(const PartName& item) const {
    return storage().entries.contains(item);
}

std::unique_ptr<InputStream> ZipPhysicalPackage::read(const PartName& item) const {
    const auto found = storage().entries.find(item);
    if (found == storage().entries.end()) {
        throw Exception("it has no entry '" + fl::i18n::to_string(item.toString()) + "'");
    }
    const ZipEntry& entry = found->second;
    return openContent(entry.openStored(), entry.content, Storage::nameOf(found->first, entry));
}

std::unique_ptr<OutputStream> ZipPhysicalPackage::write(const PartName& item,
                                                        interfaces::CompressionType compression) {
    storage().requireWritable();
    return std::make_unique<EntryWriter>(storage(), item, compression);
}

void ZipPhysicalPackage::remove(const PartName& item) {
    storage().requireWritable();
    storage().entries.erase(item);
}

void ZipPhysicalPackage::commit() {
    const std::deque<ZipEntry> entries = storage().takeEntries();
    translatingFailures([&] {
        auto next = std::make_unique<fs::AtomicFile>(storage().path);
        ZipArchive::write(entries, next->file());
        next->commit(fs::AtomicFile::Durability::survivesMachine);
        storage().committed = std::move(next);
    });
}

const fl::filesystem::File* ZipPhysicalPackage::openedFile() const {
    return storage_ && storage_->original ? &storage_->original->file() : nullptr;
}

const fl::filesystem::File* ZipPhysicalPackage::committedFile() const {
    return storage_ && storage_->committed ? &storage_->committed->file() : nullptr;
}

} // namespace opc::zippackage
