/*
 * Gives values their run-time type and checks it before they are read as a C++ type.
 */
#include "modelling/Value.hpp"

#include "modelling/Messages.hpp"
#include "modelling/Meta.hpp"

namespace qx::zero {

Value Value::ofElement(const ModelElement& element, const meta::Type& declared) {
    return {element ? element->getMetaClass() : declared, element};
}

const AbstractOwnedCollection* Value::asCollection() const {
    const auto* collection = std::get_if<Collection>(&content_);
    return collection != nullptr ? collection->get() : nullptr;
}

void Value::requireType(const meta::Type& type) const {
    if (type_.get() == nullptr) {
        reportException(qx0::messages::CannotCastIncompatibleTypes("void"));
    }
    // A collection carries the type of what it holds, so the type test alone would let a set of
    // elements pass as a single element.
    if (asCollection() != nullptr || !type_->conformsTo(type)) {
        reportException(qx0::messages::CannotCastIncompatibleTypes(type_->getQualifiedName()));
    }
}

} // namespace qx::zero
