#include "services/FileNameUtils.hpp"

#include "foundation/Checksum.hpp"
#include "foundation/File.hpp"

#include <unistd.h>

namespace fs = fl::filesystem;

bool zvsFileNameUtils::FileIsWritable(const fl::ustring& file) {
    const fs::basic_path path(file);
    return (fs::status(path).permissions & fs::file_status::owner_write) != 0 &&
           ::access(path.narrow().c_str(), W_OK) == 0;
}

void zvsFileNameUtils::NotifyPathManager(const std::vector<fl::ustring>& files) {
    if (standin::pathManager()) {
        standin::pathManager()(files);
    }
}

fl::ustring zvsFileNameUtils::ResolveFile(const fl::ustring& file, const fl::ustring& extension) {
    const fs::basic_path path = file.ends_with(extension) ? file : file + extension;
    return (file.starts_with(fs::upath_constant::PATHNAME_SEPARATOR) ? path : fs::current_path() / path)
        .text();
}

fl::ustring zvu::crypto::getFileChecksum(const fl::ustring& file) {
    return getFileChecksum(fs::File::open(file));
}

fl::ustring zvu::crypto::getFileChecksum(const fs::File& file) {
    foundation::crypto::FileChecksum checksum;
    file.forEachChunk([&](std::string_view chunk) { checksum.add(chunk); });
    return checksum.text();
}

std::function<void(const std::vector<fl::ustring>&)>& standin::pathManager() {
    static std::function<void(const std::vector<fl::ustring>&)> listener;
    return listener;
}
