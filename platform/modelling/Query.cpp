/*
 * Selects elements by running a model's full list through predicates collected by `where`; the
 * other functions build such predicates from classes and property values.
 */
#include "modelling/Query.hpp"

#include "modelling/Collections.hpp"
#include "modelling/Meta.hpp"

#include <algorithm>

namespace qx::zero::query {

Query& Query::where(Constraint constraint) {
    constraints_.push_back(std::move(constraint));
    return *this;
}

std::vector<ModelElement> Query::run() const {
    std::vector<ModelElement> elements = model_->elements();
    for (const Constraint& isMet : constraints_) {
        // Each pass keeps only what meets one constraint, in the model's order. Without
        // constraints every element is returned.
        std::erase_if(elements, std::not_fn(isMet));
    }
    return elements;
}

Constraint isOfClass(const meta::Class& type, ClassMatchMode mode) {
    // Captures copies, because the predicate may outlive the arguments.
    return [type, mode](const ModelElement& element) {
        const meta::Class& own = element->getMetaClass();
        return mode == ClassMatchMode::exact ? own == type : own->conformsTo(type);
    };
}

Constraint holds(const meta::Property& property, const Value& value) {
    return [property, value](const ModelElement& element) {
        const std::vector<Value> values = valuesOf(element, property);
        return std::find(values.begin(), values.end(), value) != values.end();
    };
}

Constraint MetaclassAttachment::attach(Constraint constraint) const {
    // The class is tested first, so the inner constraint sees only elements of this class or its
    // subclasses.
    return [isOwn = isOfClass(type_, ClassMatchMode::includeSubclasses), isMet = std::move(constraint)](
               const ModelElement& element) { return isOwn(element) && isMet(element); };
}

meta::Property propertyOf(const meta::Class& type, int index) {
    return type->findProperty(index);
}

} // namespace qx::zero::query
