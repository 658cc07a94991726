// What can be said about a package file without opening it.
#pragma once

#include "common/ExceptionThrower.hpp"

#include <cstdint>

namespace mdlref {

zvsvString getModelNameFromFileName(const zvsvString& fileName);

/// True when the file has at least one of the permission bits.
bool hasPermissions(const zvsvString& path, std::uint32_t bits);

/// Whether this process may read the file, as the system answers when it is opened. The permission bits
/// cannot say: which of them count depends on who asks, and root needs none. False for a missing file;
/// whatever else keeps a file from being read is for the read to report.
bool isReadable(const zvsvString& path);

/// Each returns only when the file passes. A missing file is never reported as lacking a permission, nor
/// a folder as readable.
void checkFileExists(const zvsvString& path, const ExceptionThrower& thrower);
void checkFileReadProperties(const zvsvString& path, const ExceptionThrower& thrower);
void checkFileWriteProperties(const zvsvString& path, const ExceptionThrower& thrower);

} // namespace mdlref
