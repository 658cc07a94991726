/*
 * Turns property values into text and back, with one serializer for each pair of type and form
 * name. The enumeration serializers share their reading and writing and differ only in how `spell`
 * renders a literal. The registry is a single shared instance that starts with Booleans and
 * strings; a serializer for an enumeration must be registered before it is looked up.
 */
#include "modelling/PropertySerializer.hpp"

#include "modelling/Messages.hpp"
#include "modelling/Meta.hpp"

namespace qx::zero::meta {
namespace {

fl::ustring decimal(std::int32_t number) {
    return fl::i18n::to_ustring(std::to_string(number));
}

class BooleanSerializer final : public PropertySerializer {
    fl::ustring write(const Value& value) const override { return value.as<bool>() ? u"true" : u"false"; }

    Value read(fl::ustring_view text) const override {
        // The match is exact: "True" or "1" raises an exception.
        if (text != u"true" && text != u"false") {
            reportException(qx0::messages::UnknownLiteral("Boolean", fl::ustring(text)));
        }
        return Value::of(text == u"true");
    }
};

class StringSerializer final : public PropertySerializer {
    // Text passes through unchanged in both directions, without trimming or escaping, and the
    // empty text is valid.
    fl::ustring write(const Value& value) const override { return value.as<fl::ustring>(); }
    Value read(fl::ustring_view text) const override { return Value::of(fl::ustring(text)); }
};

} // namespace

fl::ustring EnumPropertySerializer::write(const Value& value) const {
    // Comes first so that a number from another enumeration is not spelled with this one's
    // literals.
    value.requireType(type_);
    const auto number = std::get<std::int32_t>(value.content());
    if (const EnumLiteral literal = type_->findLiteral(number)) {
        return spell(literal);
    }
    reportException(qx0::messages::UnknownLiteral(type_->getQualifiedName(), decimal(number)));
}

Value EnumPropertySerializer::read(fl::ustring_view text) const {
    // Compares spellings instead of parsing, so a literal with value 2 is found by "2" but not by
    // "02". If two literals are spelled alike, the first one wins.
    for (const EnumLiteral& literal : type_->getLiterals()) {
        if (spell(literal) == text) {
            return {type_, literal->getValue()};
        }
    }
    reportException(qx0::messages::UnknownLiteral(type_->getQualifiedName(), fl::ustring(text)));
}

fl::ustring EnumPropertySerializerAsName::spell(const EnumLiteral& literal) const {
    return literal->getName();
}

fl::ustring EnumPropertySerializerAsValue::spell(const EnumLiteral& literal) const {
    return decimal(literal->getValue());
}

fl::ustring EnumPropertySerializerAsPublicId::spell(const EnumLiteral& literal) const {
    return literal->getPublicIdentifier();
}

PropertySerializerRegistry* PropertySerializerRegistry::getInstance() {
    // Created on first use and never deleted, so it can still be used while other static objects
    // are being destroyed.
    static auto* const registry = new PropertySerializerRegistry;
    return registry;
}

PropertySerializerRegistry::PropertySerializerRegistry() {
    registerPropertySerializer(StandardTypes::booleanMeta(), std::make_unique<BooleanSerializer>(), "");
    registerPropertySerializer(StandardTypes::stringMeta(), std::make_unique<StringSerializer>(), "");
}

void PropertySerializerRegistry::registerPropertySerializer(const Type& type,
                                                            std::unique_ptr<PropertySerializer> serializer,
                                                            const std::string& name) {
    // A second registration for the same type and name replaces and destroys the earlier
    // serializer, so references to that one must no longer be used.
    serializers_[{type.get(), name}] = std::move(serializer);
}

const PropertySerializer& PropertySerializerRegistry::getPropertySerializer(const Type& type,
                                                                            const std::string& name) const {
    // There is no fall-back to the empty name: a type registered only under other names also
    // raises here.
    const auto found = serializers_.find({type.get(), name});
    if (found == serializers_.end()) {
        reportException(qx0::messages::UnknownType(type->getName()));
    }
    return *found->second;
}

} // namespace qx::zero::meta
