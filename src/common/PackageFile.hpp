// What can be said about a package file without opening it.
#pragma once

#include "common/ExceptionThrower.hpp"

#include <cstdint>

namespace mdlref {

zvsvString getModelNameFromFileName(const zvsvString& fileName);

/// True when the file has at least one of the permission bits.
bool hasPermissions(const zvsvString& path, std::uint32_t bits);

/// Each returns only when the file passes. A missing file is never reported as lacking a permission, nor
/// a folder as readable.
void checkFileExists(const zvsvString& path, const ExceptionThrower& thrower);
void checkFileReadProperties(const zvsvString& path, const ExceptionThrower& thrower);
void checkFileWriteProperties(const zvsvString& path, const ExceptionThrower& thrower);

} // namespace mdlref
