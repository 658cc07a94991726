// The one pattern by which a model class becomes a host class. It works from the meta class; the
// generated wrappers add the little that the meta class does not know.
#pragma once

#include "classes/ClassSystem.hpp"
#include "modelling/Value.hpp"

#include <span>

namespace zvcache::mi {

struct OperationBinding {
    std::size_t optionalInputs;
    qx::zero::Value (*callStatic)(
        std::span<const qx::zero::Value> arguments); // null for an instance operation
};

/// Those of the public operations, by name.
using OperationBindings = std::map<fl::ustring, OperationBinding>;

void registerModelClass(ocls::COSPackage& package, const qx::zero::meta::Class& type,
                        OperationBindings operations);

} // namespace zvcache::mi
