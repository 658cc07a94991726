// The structure of a ZIP file, ZIP64 included, through libzip. Entries pass in and out as their stored
// bytes, so libzip never compresses anything and an entry can be carried over without being inflated.
#pragma once

#include "foundation/File.hpp"
#include "opc/Deflate.hpp"

#include <ctime>
#include <deque>

namespace opc::zippackage {

struct ZipEntry {
    std::string name;
    ContentInfo content;
    std::time_t modified = 0;
    std::function<std::unique_ptr<InputStream>()> openStored;
};

class ZipArchive {
public:
    /// Keeps reading this very file, also after another has taken its name.
    explicit ZipArchive(fl::filesystem::File file);
    ~ZipArchive();

    /// Without the entries that only stand for folders. They can be opened while this object lives.
    std::vector<ZipEntry> entries() const;

    const fl::filesystem::File& file() const;

    /// A deque, whose pieces fit into the room that smaller structures have left.
    static void write(const std::deque<ZipEntry>& entries, fl::filesystem::File& output);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace opc::zippackage
