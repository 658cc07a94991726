#pragma once

#include "classes/ClassSystem.hpp"
#include "modelling/Handle.hpp"

namespace zvcache::mi {

/// Makes the enumeration a host class over "int32", to which the host converts the name of a literal.
void registerEnumClass(ocls::COSPackage& package, const qx::zero::meta::Enum& type);

} // namespace zvcache::mi
