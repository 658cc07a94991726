#include "common/ExceptionThrower.hpp"

#include "common/HostCall.hpp"
#include "common/Messages.hpp"
#include "common/ZVCacheLocalUtils.hpp"
#include "foundation/Filesystem.hpp"

namespace mdlref {

using namespace Zorvel::cache;
using zvcache::throwDiagnostic;

namespace {

/// Deleting the file and building again mends a damaged package, and nothing else: a path that names
/// a folder or another kind of file gets advice of its own.
void unlessNoPackage(const zvsvString& file) {
    if (fl::filesystem::is_directory(file)) {
        throwDiagnostic(folderIsNoZorvelCache(file));
    }
    if (!file.ends_with(zvcache::getZVCacheExtension())) {
        throwDiagnostic(fileIsNoZorvelCache(file));
    }
}

} // namespace

void ZVCacheExceptionThrower::throwChangedOrCorrupted(const zvsvString& file) const {
    unlessNoPackage(file);
    throwDiagnostic(zorvelCacheChangedOrCorrupted(file));
}

void ZVCacheExceptionThrower::throwChangedOrCorruptedDetailed(const zvsvString& file,
                                                              const std::exception& cause) const {
    unlessNoPackage(file);
    throwDiagnostic(zorvelCacheChangedOrCorruptedDetailed(file, cause.what()));
}

void ZVCacheExceptionThrower::throwUnableToFindCacheFile(const zvsvString& file) const {
    throwDiagnostic(unableToFindZorvelCacheFile(file));
}

void ZVCacheExceptionThrower::throwNoReadPermissions(const zvsvString& file) const {
    throwDiagnostic(noReadPermissions(file));
}

void ZVCacheExceptionThrower::throwNoWritePermissions(const zvsvString& file) const {
    throwDiagnostic(noWritePermissions(file));
}

void ZVCacheExceptionThrower::throwCannotUnpackFile(const fl::ustring& file,
                                                    const zvsvString& packageFile) const {
    throwDiagnostic(cannotUnpackFile(file, packageFile));
}

} // namespace mdlref
