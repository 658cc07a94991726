#include "common/PackageFile.hpp"

#include "foundation/Filesystem.hpp"

namespace mdlref {

namespace fs = fl::filesystem;

zvsvString getModelNameFromFileName(const zvsvString& fileName) {
    return fs::basic_path(fileName).stem();
}

bool hasPermissions(const zvsvString& path, std::uint32_t bits) {
    return (fs::status(path).permissions & bits) != 0;
}

void checkFileExists(const zvsvString& path, const ExceptionThrower& thrower) {
    if (!fs::exists(path)) {
        thrower.throwUnableToFindCacheFile(path);
    }
}

void checkFileReadProperties(const zvsvString& path, const ExceptionThrower& thrower) {
    const fs::file_status status = fs::status(path);
    if (status.type == fs::file_status::Type::missing) {
        thrower.throwUnableToFindCacheFile(path);
    }
    // No package at all, and the reporter says so.
    if (status.type == fs::file_status::Type::directory) {
        thrower.throwChangedOrCorrupted(path);
    }
    if ((status.permissions & fs::file_status::owner_read) == 0) {
        thrower.throwNoReadPermissions(path);
    }
}

void checkFileWriteProperties(const zvsvString& path, const ExceptionThrower& thrower) {
    checkFileExists(path, thrower);
    if (!hasPermissions(path, fs::file_status::owner_write)) {
        thrower.throwNoWritePermissions(path);
    }
}

} // namespace mdlref
