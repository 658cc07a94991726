#include "opc/ZipPhysicalPackage.hpp"

#include "foundation/FileStream.hpp"
#include "opc/Exception.hpp"
#include "opc/ReadTable.hpp"
#include "opc/ZipArchive.hpp"

#include <algorithm>
#include <memory_resource>
#include <optional>
#include <unistd.h>
#include <vector>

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

/// The stored bytes of everything written since the package was opened, one entry after another. The bytes
/// of small entries are gathered, so that a pack of many small files makes one write where it would make
/// thousands.
struct Spool {
    explicit Spool(const fs::basic_path& package) : file(fs::File::createScratch(package)) {
        pending.reserve(gathered);
    }

    void append(std::string_view bytes) {
        if (pending.size() + bytes.size() > gathered) {
            flush();
        }
        pending.append(bytes);
        size += bytes.size();
    }

    /// Before the file is read. Once a write has failed, the entries that it held are lost, and so the
    /// spool refuses all that follows.
    void flush() {
        if (!pending.empty()) {
            if (isBroken) {
                throw Exception("an earlier write of the package's parts has failed");
            }
            isBroken = true;
            translatingFailures([&] { file.writeAt(size - pending.size(), pending); });
            isBroken = false;
            pending.clear();
        }
    }

    static constexpr std::size_t gathered = std::size_t{256} * 1024;
    fs::File file;
    std::uint64_t size = 0; // with the bytes that are pending
    std::string pending;
    bool isBroken = false;
    Deflater deflater{[this](std::string_view bytes) { append(bytes); }};
    bool inUse = false;
};

/// An entry of the table, kept small: a package may have a hundred thousand.
struct Entry {
    Entry(const ContentInfo& content, bool isSpooled, std::time_t modified, std::uint64_t position)
        : content(content), modified(modified), position(position & maxPosition), isSpooled(isSpooled) {}

    // Every entry lies within a file, and no file holds 2^63 bytes.
    static constexpr std::uint64_t maxPosition = (std::uint64_t{1} << 63U) - 1;

    ContentInfo content;
    std::time_t modified;
    // In the spool, or the archive's own. With the flag in one word, the entry fits a smaller block of the
    // table's pool.
    std::uint64_t position : 63;
    std::uint64_t isSpooled : 1;
    // Only a name that is not UTF-8 differs from its item's, and is kept.
    std::unique_ptr<const std::string> otherName;
};

using Entries = ReadTable<PartName, Entry, PartName::Order>;

} // namespace

struct ZipPhysicalPackage::Storage {
    Storage(const fs::basic_path& file, OpenMode mode) : path(file) {
        if (mode != OpenMode::create) {
            load();
        }
        if (mode == OpenMode::readWrite) {
            // Renaming a file into place would not notice a read-only file, nor one that another user owns.
            // A link in the package's place is replaced as well, as when the package is created, and what
            // it leads to is never written.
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
        original.emplace(fs::File::open(path)).forEachEntry([&](ZipEntry&& read) {
            ++loaded.entries;
            loaded.nameBytes += read.name.size();
            // Appended, so that the name that the package keeps has no room to grow.
            PartName item(fl::ustring(u"/").append(fl::i18n::to_ustring_lossy(read.name)));
            Entry entry(read.content, false, read.modified, read.position);
            if (nameOfItem(item) != read.name) {
                entry.otherName = std::make_unique<const std::string>(std::move(read.name));
            }
            entries.addRead(std::move(item), std::move(entry));
        });
        if (const Entries::Row* twice = entries.finishReading()) {
            throw Exception("the entry '" + nameOf(twice->first, twice->second) + "' occurs twice");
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

    /// Gives the entries to a new archive, and forgets them, also when writing fails: a package is
    /// committed once. Gives the checksum of the archive.
    fl::ustring commitInto(fs::File& output) {
        requireWritable();
        isCommitted = true;
        const auto forget = [this] {
            entries.clear();
            table.release();
        };
        fl::ustring checksum;
        try {
            checksum = ZipArchive::write(
                [this](const ZipArchive::Visitor& visit) {
                    entries.forEach([&](const PartName& item, const Entry& entry) {
                        const ZipEntry carried{nameOf(item, entry), entry.content, entry.modified,
                                               entry.position};
                        visit(carried, [&] { return openStored(carried, entry.isSpooled != 0); });
                    });
                },
                output);
        } catch (...) {
            forget();
            throw;
        }
        forget();
        return checksum;
    }

    std::unique_ptr<InputStream> openStored(const ZipEntry& entry, bool isSpooled) {
        const std::uint64_t begin = entry.position;
        if (isSpooled) {
            spool->flush();
            return std::make_unique<FileRange>(spool->file, begin, begin + entry.content.storedSize);
        }
        return original->openStored(entry);
    }

    static std::string nameOfItem(const PartName& item) {
        return fl::i18n::to_string(fl::ustring_view(item.toString()).substr(1));
    }

    static std::string nameOf(const PartName& item, const Entry& entry) {
        return entry.otherName ? *entry.otherName : nameOfItem(item);
    }

    Extent extent() const {
        if (!spool) {
            return loaded;
        }
        Extent extent;
        entries.forEach([&](const PartName& item, const Entry& entry) {
            ++extent.entries;
            extent.nameBytes += entry.otherName
                                    ? entry.otherName->size()
                                    : fl::i18n::utf8_size(fl::ustring_view(item.toString()).substr(1));
        });
        return extent;
    }

    fs::basic_path path;
    std::optional<ZipArchive> original;
    Extent loaded;
    std::optional<Spool> spool;
    // The nodes of the written entries live as long as the package, beside many that live shortly; kept
    // apart, neither scatters the other over the heap.
    std::pmr::unsynchronized_pool_resource table;
    Entries entries{&table};
    bool isCommitted = false;
    std::optional<fl::ustring> committedChecksum;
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
        entries_.assign(item_, Entry(content, true, std::time(nullptr), begin_));
        isOpen_ = spool_.inUse = false;
    }

private:
    Deflater& deflater() const {
        if (!isOpen_) {
            throw Exception("the part's stream has been closed");
        }
        return spool_.deflater;
    }

    Entries& entries_;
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
    storage().entries.forEach([&](const PartName& item, const Entry& /*entry*/) { items.push_back(item); });
    return items;
}

Extent ZipPhysicalPackage::extent() const {
    return storage().extent();
}

bool ZipPhysicalPackage::has(const PartName& item) const {
    return storage().entries.contains(item);
}

std::unique_ptr<InputStream> ZipPhysicalPackage::read(const PartName& item) const {
    const Entries::Found found = storage().entries.find(item);
    if (found.value == nullptr) {
        throw Exception("it has no entry '" + fl::i18n::to_string(item.toString()) + "'");
    }
    const Entry& entry = *found.value;
    ZipEntry stored{Storage::nameOf(*found.key, entry), entry.content, entry.modified, entry.position};
    auto bytes = storage().openStored(stored, entry.isSpooled != 0);
    return openContent(std::move(bytes), entry.content, std::move(stored.name));
}

std::unique_ptr<OutputStream> ZipPhysicalPackage::write(const PartName& item,
                                                        interfaces::CompressionType compression) {
    storage().requireWritable();
    return std::make_unique<EntryWriter>(storage(), item, compression);
}

void ZipPhysicalPackage::remove(const PartName& item) {
    storage().requireWritable();
    storage().entries.remove(item);
}

void ZipPhysicalPackage::commit() {
    translatingFailures([&] {
        fs::AtomicFile next(storage().path);
        fl::ustring checksum = storage().commitInto(next.file());
        next.commit(fs::AtomicFile::Durability::survivesMachine);
        storage().committedChecksum = std::move(checksum);
    });
}

const fl::filesystem::File* ZipPhysicalPackage::openedFile() const {
    return storage_ && storage_->original ? &storage_->original->file() : nullptr;
}

const fl::ustring* ZipPhysicalPackage::committedChecksum() const {
    return storage_ && storage_->committedChecksum ? &*storage_->committedChecksum : nullptr;
}

} // namespace opc::zippackage
