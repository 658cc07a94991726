#include "classes/Marshalers.hpp"

#include "classes/BindingRegistry.hpp"
#include "classes/FrameworkClasses.hpp"
#include "modelling/Collections.hpp"
#include "modelling/Messages.hpp"
#include "modelling/Meta.hpp"
#include "modelling/PropertySerializer.hpp"

namespace qx::zero::mi {
namespace {

using ocls::factory::basic::BindingRegistry;

struct BoundCollection {
    ModelElement owner;
    const AbstractOwnedCollection* collection;
};

template <class Native>
const Native* nativeOf(const vyArray& array) {
    const ocls::COSInterfacePtr object = omGetArrayElement(&array);
    return object ? object->getNative<Native>() : nullptr;
}

class BooleanMarshaler final : public ValueMarshaler {
    std::string getHostType() const override { return logicalType; }
    vyArray toHost(const Value& value) const override { return matrix::create(value.as<bool>()); }
    Value fromHost(const vyArray& array) const override { return Value::of(matrix::get_logical(&array)); }
};

class StringMarshaler final : public ValueMarshaler {
    std::string getHostType() const override { return textType; }
    vyArray toHost(const Value& value) const override { return matrix::create(value.as<fl::ustring>()); }
    Value fromHost(const vyArray& array) const override { return Value::of(matrix::get_ustring(&array)); }
};

class ElementMarshaler final : public ValueMarshaler {
public:
    explicit ElementMarshaler(meta::Type type) : type_(std::move(type)) {}

    std::string getHostType() const override { return type_->getQualifiedName(); }
    vyArray toHost(const Value& value) const override { return toHostObject(value.as<ModelElement>()); }

    /// Anything but an object of the class reads as the empty handle.
    Value fromHost(const vyArray& array) const override {
        const auto element = elementCast<ModelElement>(fromHostObject(array));
        const bool fits = element && element->getMetaClass()->conformsTo(type_);
        return Value::ofElement(fits ? element : ModelElement(), type_);
    }

private:
    meta::Type type_;
};

} // namespace

std::string EnumValueMarshaler::getHostType() const {
    return type_->getQualifiedName();
}

vyArray EnumValueMarshaler::toHost(const Value& value) const {
    value.requireType(type_);
    return omCreateBuiltinBasedArrayFromUnderlyingArray(getHostType(),
                                                        {std::get<std::int32_t>(value.content())});
}

Value EnumValueMarshaler::fromHost(const vyArray& array) const {
    const vyArray* underlying = vyIsClass(&array, getHostType()) ? omGetUnderlyingArray(&array) : nullptr;
    const auto* number = underlying != nullptr ? underlying->as<std::int32_t>() : nullptr;
    return {type_, number != nullptr ? *number : 0};
}

MetaMarshalerRegistry& MetaMarshalerRegistry::getInstance() {
    static MetaMarshalerRegistry registry;
    return registry;
}

MetaMarshalerRegistry::MetaMarshalerRegistry() {
    marshalers_[meta::StandardTypes::booleanMeta().get()] = std::make_unique<BooleanMarshaler>();
    marshalers_[meta::StandardTypes::stringMeta().get()] = std::make_unique<StringMarshaler>();
}

const ValueMarshaler& MetaMarshalerRegistry::getPropertyMarshaler(const meta::Type& type) {
    auto& marshaler = marshalers_[type.get()];
    if (!marshaler && elementCast<meta::Class>(type)) {
        marshaler = std::make_unique<ElementMarshaler>(type);
    }
    if (!marshaler) {
        reportException(qx0::messages::UnknownType(type->getName()));
    }
    return *marshaler;
}

vyArray toHostObject(const Element& element) {
    if (element.get() == nullptr) {
        return {};
    }
    return BindingRegistry::announce(element.get(), element->getMetaClass()->getQualifiedName(), element);
}

vyArray toHostObject(const AbstractOwnedCollection& collection) {
    const bool isMap = collection.getCollectionProperty()->getValueFlags() == meta::ValueFlags::map;
    return BindingRegistry::announce(&collection, isMap ? mapClass : primitiveSetClass,
                                     BoundCollection{collection.getOwner(), &collection});
}

Element fromHostObject(const vyArray& array) {
    const auto* element = nativeOf<Element>(array);
    return element != nullptr ? *element : Element();
}

const AbstractOwnedCollection* collectionFromHostObject(const vyArray& array) {
    const auto* bound = nativeOf<BoundCollection>(array);
    return bound != nullptr && bound->owner ? bound->collection : nullptr;
}

std::optional<vyArray> FromAnyAsStringTypeConverter::convert(const vyArray& value) const {
    if (vyIsText(&value)) {
        return marshalerOf(type_).toHost(
            meta::EnumPropertySerializerAsName(type_).read(matrix::get_ustring(&value)));
    }
    return vyIsClass(&value, type_->getQualifiedName()) ? std::optional(value) : std::nullopt;
}

void EmptyParentPackage::Registrar::registerTypeMarshaler(const meta::Type& type,
                                                          std::unique_ptr<ValueMarshaler> marshaler) {
    MetaMarshalerRegistry::getInstance().marshalers_[type.get()] = std::move(marshaler);
}

void EmptyParentPackage::Registrar::unregisterTypeMarshaler(const meta::Type& type) {
    MetaMarshalerRegistry::getInstance().marshalers_.erase(type.get());
}

void EmptyParentPackage::registerPackage(std::unique_ptr<EmptyParentPackage> package) {
    registerFrameworkPackages();
    ocls::COSPackage::addPackage(std::move(package));
}

} // namespace qx::zero::mi
