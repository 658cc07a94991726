#include "modelling/Meta.hpp"

#include "modelling/Builder.hpp"
#include "modelling/Collections.hpp"
#include "modelling/Messages.hpp"

namespace qx::zero::meta {

void NamedElement::Impl::doDestroy() {
    for (const NamedElement& element : owned_) {
        element->destroyRecursively();
    }
}

std::unique_ptr<AbstractOwnedCollection> Type::Impl::createCollection(const ModelElement& owner,
                                                                      const Property& property) const {
    if (collectionFactory_ == nullptr) {
        reportException(qx0::messages::UnknownType(getName()));
    }
    return std::unique_ptr<AbstractOwnedCollection>(collectionFactory_(owner, property));
}

bool Class::Impl::conformsTo(const Type& type) const {
    return type.get() == this || (superclass_ && superclass_->conformsTo(type));
}

std::vector<Property> Class::Impl::getAllProperties() const {
    std::vector<Property> all = superclass_ ? superclass_->getAllProperties() : std::vector<Property>();
    all.insert(all.end(), properties_.begin(), properties_.end());
    return all;
}

Property Class::Impl::findProperty(int index) const {
    for (const Property& property : properties_) {
        if (property->getIndex() == index) {
            return property;
        }
    }
    return superclass_ ? superclass_->findProperty(index) : Property();
}

Property Class::Impl::getProperty(fl::ustring_view name) const {
    for (Property& property : getAllProperties()) {
        if (property->getName() == name) {
            return std::move(property);
        }
    }
    reportException(qx0::messages::UnknownMember(getQualifiedName(), fl::ustring(name)));
}

std::unique_ptr<ModelElement::Builder> Class::Impl::instantiateBuilder(const Model& model) const {
    if (builderFactory_ == nullptr) {
        reportException(qx0::messages::UnknownType(getName()));
    }
    return builderFactory_(model);
}

void EnumLiteral::Impl::setParentEnum(const Enum& parent) {
    setOwner(parent);
    parent->literals_.emplace_back(this);
}

EnumLiteral Enum::Impl::findLiteral(std::int32_t value) const {
    for (const EnumLiteral& literal : literals_) {
        if (literal->getValue() == value) {
            return literal;
        }
    }
    return {};
}

void Property::Impl::setOwningType(const Class& owner) {
    setOwner(owner);
    owner->properties_.emplace_back(this);
}

void Argument::Impl::setOperation(const Operation& operation) {
    setOwner(operation);
    operation->arguments_.emplace_back(this);
}

void Operation::Impl::setOwningType(const Class& owner) {
    setOwner(owner_ = owner);
    owner->operations_.emplace_back(this);
}

} // namespace qx::zero::meta
