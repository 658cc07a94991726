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
    checkFileExists(path, thrower);
    if (!hasPermissions(path, fs::file_status::owner_read)) {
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
