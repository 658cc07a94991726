// The text forms of Booleans, texts and enumeration values.
#pragma once

#include "modelling/Value.hpp"

#include <map>

namespace qx::zero::meta {

/// Both directions raise "UnknownLiteral" for what is no value of the type.
class PropertySerializer {
public:
    virtual ~PropertySerializer() = default;
    virtual fl::ustring write(const Value& value) const = 0;
    virtual Value read(fl::ustring_view text) const = 0;
};

/// An enumeration's serializer needs only to say how it spells one literal.
class EnumPropertySerializer : public PropertySerializer {
public:
    explicit EnumPropertySerializer(Enum type) : type_(std::move(type)) {}

    fl::ustring write(const Value& value) const final;
    Value read(fl::ustring_view text) const final;

private:
    virtual fl::ustring spell(const EnumLiteral& literal) const = 0;

    Enum type_;
};

class EnumPropertySerializerAsName final : public EnumPropertySerializer {
    using EnumPropertySerializer::EnumPropertySerializer;
    fl::ustring spell(const EnumLiteral& literal) const override;
};

class EnumPropertySerializerAsValue final : public EnumPropertySerializer {
    using EnumPropertySerializer::EnumPropertySerializer;
    fl::ustring spell(const EnumLiteral& literal) const override;
};

class EnumPropertySerializerAsPublicId final : public EnumPropertySerializer {
    using EnumPropertySerializer::EnumPropertySerializer;
    fl::ustring spell(const EnumLiteral& literal) const override;
};

class PropertySerializerRegistry {
public:
    static PropertySerializerRegistry* getInstance();

    void registerPropertySerializer(const Type& type, std::unique_ptr<PropertySerializer> serializer,
                                    const std::string& name);

    /// The one under the empty name gives the form used in XML. Raises "UnknownType" when there is none.
    const PropertySerializer& getPropertySerializer(const Type& type, const std::string& name = {}) const;

private:
    PropertySerializerRegistry();

    std::map<std::pair<const ElementImpl*, std::string>, std::unique_ptr<PropertySerializer>> serializers_;
};

} // namespace qx::zero::meta
