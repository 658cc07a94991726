// The schema as plain data. The generator fills it in, and the meta-package is built from it.
//
// Types are given by their names; a text that does not apply is null.
#pragma once

#include "modelling/Meta.hpp"

namespace zvcache::schema {

struct Named {
    const char16_t* name;
    const char* identifier;
};

struct Property : Named {
    int index;
    const char16_t* type;
    qx::zero::meta::ValueFlags valueFlags;
    bool isComposite;
    const char16_t* key;
    const char16_t* defaultValue;
};

struct Argument : Named {
    const char16_t* type;
};

struct Operation : Named {
    bool isPublic;
    const char16_t* result;
    std::vector<Argument> arguments;
    std::unique_ptr<qx::zero::meta::AbstractInvoker> (*makeInvoker)(); // null for a static operation
};

struct Class : Named {
    const char16_t* superclass;
    qx::zero::meta::CollectionFactory collectionFactory;
    qx::zero::meta::BuilderFactory builderFactory;
    std::vector<Property> properties;
    std::vector<Operation> operations;
};

struct Enum : Named {
    qx::zero::meta::CollectionFactory collectionFactory;
    std::vector<Named> literals; // their values count from 1
};

/// The identifier and the URI are those of the root package above it.
struct Package : Named {
    const char16_t* uri;
    std::vector<Class> classes;
    std::vector<Enum> enums;
};

const Package& describe();

} // namespace zvcache::schema
