// How the values of the modelling framework cross into the host's language and back.
#pragma once

#include "classes/ClassSystem.hpp"
#include "modelling/Value.hpp"

namespace qx::zero::mi {

inline constexpr const char* logicalType = "logical scalar";
inline constexpr const char* textType = "OclsFactoryString scalar";

class ValueMarshaler {
public:
    virtual ~ValueMarshaler() = default;
    virtual std::string getHostType() const = 0;
    virtual vyArray toHost(const Value& value) const = 0;
    virtual Value fromHost(const vyArray& array) const = 0;
};

/// An enumeration value is an object of the enumeration's host class over an int32.
class EnumValueMarshaler : public ValueMarshaler {
public:
    explicit EnumValueMarshaler(meta::Type type) : type_(std::move(type)) {}

    std::string getHostType() const override;
    vyArray toHost(const Value& value) const override;

    /// Anything but an object of the class reads as 0, which no literal has.
    Value fromHost(const vyArray& array) const override;

private:
    meta::Type type_;
};

template <class E>
struct PolicyBasedEnumValueMarshaler final : EnumValueMarshaler {
    PolicyBasedEnumValueMarshaler() : EnumValueMarshaler(metaTypeOf<E>()) {}
};

/// Knows Booleans, texts and classes by itself; an enumeration has to be registered.
class MetaMarshalerRegistry {
public:
    static MetaMarshalerRegistry& getInstance();

    /// Raises "UnknownType" for a type without one.
    const ValueMarshaler& getPropertyMarshaler(const meta::Type& type);

private:
    friend class EmptyParentPackage;
    MetaMarshalerRegistry();

    std::map<const ElementImpl*, std::unique_ptr<ValueMarshaler>> marshalers_;
};

inline const ValueMarshaler& marshalerOf(const meta::Type& type) {
    return MetaMarshalerRegistry::getInstance().getPropertyMarshaler(type);
}

/// The one host object of an element or a model; the empty array for an empty handle.
vyArray toHostObject(const Element& element);

/// The one host object of a set or a map, which keeps the collection's owner alive.
vyArray toHostObject(const AbstractOwnedCollection& collection);

/// Empty for anything but the host object of an element or a model.
Element fromHostObject(const vyArray& array);

/// Null for anything but the host object of a collection whose owner is live.
const AbstractOwnedCollection* collectionFromHostObject(const vyArray& array);

/// Takes an object of the enumeration's class as it is, and a text as the name of a literal.
class FromAnyAsStringTypeConverter final : public ocls::COSTypeConversion {
public:
    explicit FromAnyAsStringTypeConverter(meta::Enum type) : type_(std::move(type)) {}

    std::optional<vyArray> convert(const vyArray& value) const override;

private:
    meta::Enum type_;
};

/// A host package at the top level, through which a plug-in also registers its marshalers.
class EmptyParentPackage : public ocls::COSPackageInfo {
public:
    struct Registrar {
        static void registerTypeMarshaler(const meta::Type& type, std::unique_ptr<ValueMarshaler> marshaler);
        static void unregisterTypeMarshaler(const meta::Type& type);
    };

    using COSPackageInfo::COSPackageInfo;

    /// Hands the package to the class system, after the framework's own, which holds its superclasses.
    static void registerPackage(std::unique_ptr<EmptyParentPackage> package);
};

} // namespace qx::zero::mi
