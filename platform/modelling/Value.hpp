// A property value whose type is known only at run time: the currency of reflection.
#pragma once

#include "foundation/Text.hpp"
#include "modelling/Handle.hpp"

#include <cstdint>
#include <memory>
#include <variant>

namespace qx::zero {

class AbstractOwnedCollection;

/// The meta type of a C++ type. An enumeration names its own through a function `metaEnumOf` beside it.
template <class T>
const meta::Type& metaTypeOf() {
    if constexpr (std::is_same_v<T, bool>) {
        return meta::StandardTypes::booleanMeta();
    } else if constexpr (std::is_same_v<T, fl::ustring>) {
        return meta::StandardTypes::stringMeta();
    } else if constexpr (std::is_enum_v<T>) {
        return metaEnumOf(T());
    } else {
        return T::metaClass();
    }
}

class Value {
public:
    using Collection = std::shared_ptr<const AbstractOwnedCollection>;
    using Content = std::variant<std::monostate, bool, std::int32_t, fl::ustring, ModelElement, Collection>;

    Value() = default;
    Value(meta::Type type, Content content) : type_(std::move(type)), content_(std::move(content)) {}

    /// Typed with the element's own class, or with `declared` when there is no live element.
    static Value ofElement(const ModelElement& element, const meta::Type& declared);

    template <class T>
    static Value of(const T& value) {
        if constexpr (std::is_base_of_v<ModelElement, T>) {
            return ofElement(value, metaTypeOf<T>());
        } else if constexpr (std::is_enum_v<T>) {
            return {metaTypeOf<T>(), static_cast<std::int32_t>(value)};
        } else {
            return {metaTypeOf<T>(), value};
        }
    }

    /// Raises "CannotCastIncompatibleTypes" for a value of another type.
    template <class T>
    T as() const {
        requireType(metaTypeOf<T>());
        if constexpr (std::is_base_of_v<ModelElement, T>) {
            return elementCast<T>(std::get<ModelElement>(content_));
        } else if constexpr (std::is_enum_v<T>) {
            return static_cast<T>(std::get<std::int32_t>(content_));
        } else {
            return std::get<T>(content_);
        }
    }

    /// Null unless the value is a set or a map.
    const AbstractOwnedCollection* asCollection() const;

    /// Raises "CannotCastIncompatibleTypes" unless this is a single value of `type` or of a subclass.
    void requireType(const meta::Type& type) const;

    /// For a collection, the type of what it holds.
    const meta::Type& getType() const { return type_; }
    const Content& content() const { return content_; }

    bool operator==(const Value& other) const { return content_ == other.content_; }

private:
    meta::Type type_;
    Content content_;
};

} // namespace qx::zero
