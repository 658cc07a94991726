#include "common/PackageFile.hpp"

#include "foundation/File.hpp"

namespace mdlref {

namespace fs = fl::filesystem;

zvsvString getModelNameFromFileName(const zvsvString& fileName) {
    return fs::basic_path(fileName).stem();
}

bool hasPermissions(const zvsvString& path, std::uint32_t bits) {
    return (fs::status(path).permissions & bits) != 0;
}

bool isReadable(const zvsvString& path) {
    try {
        fs::File::open(path);
    } catch (const fs::AccessDenied&) {
        return false;
    } catch (const fs::filesystem_error&) {
        return fs::exists(path);
    }
    return true;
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
    if (!isReadable(path)) {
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
