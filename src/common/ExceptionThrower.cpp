#include "common/ExceptionThrower.hpp"

#include "common/HostCall.hpp"
#include "common/Messages.hpp"

namespace mdlref {

using namespace Zorvel::cache;
using zvcache::throwDiagnostic;

void ZVCacheExceptionThrower::throwChangedOrCorrupted(const zvsvString& file) const {
    throwDiagnostic(zorvelCacheChangedOrCorrupted(file));
}

void ZVCacheExceptionThrower::throwChangedOrCorruptedDetailed(const zvsvString& file,
                                                              const std::exception& cause) const {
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
