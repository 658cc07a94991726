// The package layer decides when something has gone wrong with a package; its client decides, through
// this interface, what is raised. No report returns.
#pragma once

#include "services/HostString.hpp"

#include <exception>

namespace mdlref {

class ExceptionThrower {
public:
    virtual ~ExceptionThrower() = default;

    virtual void throwChangedOrCorrupted(const zvsvString& file) const = 0;
    virtual void throwChangedOrCorruptedDetailed(const zvsvString& file,
                                                 const std::exception& cause) const = 0;
    virtual void throwUnableToFindCacheFile(const zvsvString& file) const = 0;
    virtual void throwNoReadPermissions(const zvsvString& file) const = 0;
    virtual void throwNoWritePermissions(const zvsvString& file) const = 0;
    virtual void throwCannotUnpackFile(const fl::ustring& file, const zvsvString& packageFile) const = 0;
};

/// Raises host diagnostics of the catalogue "Zorvel:cache".
class ZVCacheExceptionThrower final : public ExceptionThrower {
public:
    [[noreturn]] void throwChangedOrCorrupted(const zvsvString& file) const override;
    [[noreturn]] void throwChangedOrCorruptedDetailed(const zvsvString& file,
                                                      const std::exception& cause) const override;
    [[noreturn]] void throwUnableToFindCacheFile(const zvsvString& file) const override;
    [[noreturn]] void throwNoReadPermissions(const zvsvString& file) const override;
    [[noreturn]] void throwNoWritePermissions(const zvsvString& file) const override;
    [[noreturn]] void throwCannotUnpackFile(const fl::ustring& file,
                                            const zvsvString& packageFile) const override;
};

} // namespace mdlref
