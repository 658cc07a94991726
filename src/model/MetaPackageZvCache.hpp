// The schema as meta elements of the modelling framework, which is how the framework comes to build,
// reflect on, write and parse the model's classes.
#pragma once

#include "modelling/MetaRegistry.hpp"

namespace qx::zero::meta {
class PropertySerializerRegistry;
}

namespace zvcache::schema {
struct Operation;
struct Property;
} // namespace zvcache::schema

/// Positions follow the schema: the root package, the package, each class with its properties and its
/// operations with their arguments, then each enumeration with its literals.
class MetaPackageZvCache : public qx::zero::meta::AbstractMetaPackage {
public:
    /// Built on the first call and never released.
    static MetaPackageZvCache* getInstance();

    /// Registers the schema, in place of what an earlier load of the library left in the framework.
    MetaPackageZvCache();

    std::size_t size() const { return elements_.size(); }

    template <class X>
    const X& at(std::size_t position) const {
        return std::get<X>(elements_.at(position));
    }

private:
    using MetaElement = std::variant<qx::zero::meta::Package, qx::zero::meta::Class, qx::zero::meta::Property,
                                     qx::zero::meta::Operation, qx::zero::meta::Argument,
                                     qx::zero::meta::Enum, qx::zero::meta::EnumLiteral>;
    class Weaver;

    void initialize();
    void instantiate_zvcache();
    void instantiate(const zvcache::schema::Property& row);
    void instantiate(const zvcache::schema::Operation& row);
    void weave_zvcache(qx::zero::meta::MetaRegistry& registry,
                       qx::zero::meta::PropertySerializerRegistry& serializers);

    template <class X>
    X place(X element) {
        elements_.emplace_back(element);
        return element;
    }

    std::vector<MetaElement> elements_;
};
