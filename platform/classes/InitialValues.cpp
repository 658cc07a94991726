#include "classes/InitialValues.hpp"

#include "classes/Marshalers.hpp"
#include "modelling/Meta.hpp"

namespace qx::zero::mi::detail {
namespace {

using Builder = ModelElement::Builder;

void addChildren(Builder& builder, const meta::Property& property, const vyArray& array, const Model& model) {
    if (const auto* cells = array.as<vyArray::Cells>(); cells != nullptr && property->isMany()) {
        for (const vyArray& cell : *cells) {
            addChildren(builder, property, cell, model);
        }
        return;
    }
    for (std::size_t index = 0; index < vyGetNumberOfElements(&array); ++index) {
        auto child =
            createBuilderFromStruct(array, index, model, elementCast<meta::Class>(property->getType()));
        builder.setOrAdd(property, child);
    }
}

} // namespace

Value toValue(const vyArray& array, const meta::Type& type) {
    const ValueMarshaler& marshaler = marshalerOf(type);
    const auto* conversion = ocls::COSTypeRepository::getConversion("any", marshaler.getHostType());
    const std::optional<vyArray> converted = conversion != nullptr ? conversion->convert(array) : array;
    if (converted) {
        Value value = marshaler.fromHost(*converted);
        if (const auto* element = std::get_if<ModelElement>(&value.content());
            element == nullptr || *element || vyIsEmpty(&array)) {
            return value;
        }
    }
    matrix::error_type_mismatch("a value of '" + marshaler.getHostType() + "'", &array);
}

Builder::Pointer createBuilderFromStruct(const vyArray& array, std::size_t index, const Model& model,
                                         const meta::Class& type) {
    const auto* content = array.as<vyArray::Struct>();
    if (content == nullptr) {
        matrix::error_type_mismatch("a struct", &array);
    }
    Builder::Pointer builder = type->instantiateBuilder(model);
    for (const std::string& field : content->fields) {
        const meta::Property property = type->getProperty(fl::i18n::to_ustring(field));
        const vyArray& value = *vyGetField(&array, index, field);
        if (property->isComposite()) {
            addChildren(*builder, property, value, model);
        } else if (property->isMany()) {
            for (const fl::ustring& text : matrix::get_ustring_array(&value)) {
                builder->setOrAdd(property, toValue(matrix::create(text), property->getType()));
            }
        } else {
            builder->setOrAdd(property, toValue(value, property->getType()));
        }
    }
    return builder;
}

Builder::Pointer createBuilderFromStructFirst(const vyArray& array, const Model& model,
                                              const meta::Class& type) {
    return vyIsEmpty(&array) ? type->instantiateBuilder(model)
                             : createBuilderFromStruct(array, 0, model, type);
}

std::optional<Uuid> extractUuid(const vyArray& array) {
    return vyIsText(&array) ? parseUuid(fl::i18n::to_string(matrix::get_ustring(&array))) : std::nullopt;
}

} // namespace qx::zero::mi::detail
