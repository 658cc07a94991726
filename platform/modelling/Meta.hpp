// The meta layer: classes, properties, operations and enumerations as elements of a model of their own.
// A meta-package builds them once and connects them with the setters here; after that they are only read.
#pragma once

#include "modelling/Element.hpp"

namespace qx::zero::meta {

class AbstractInvoker;

using CollectionFactory = AbstractOwnedCollection* (*)(const ModelElement& owner, const Property& property);
using BuilderFactory = std::unique_ptr<ModelElement::Builder> (*)(const Model& model);

class NamedElement::Impl : public ModelElement::Impl {
public:
    Impl(const Model& model, const Uuid& identifier) : ModelElement::Impl(model, identifier, nullptr) {}

    const Class& getMetaClass() const override;

    const fl::ustring& getName() const { return name_; }
    void setName(fl::ustring name) { name_ = std::move(name); }

protected:
    /// Has this element destroyed with `owner`.
    void setOwner(const NamedElement& owner) { owner->owned_.emplace_back(this); }
    void doDestroy() override;

private:
    fl::ustring name_;
    std::vector<NamedElement> owned_;
};

class Package::Impl final : public NamedElement::Impl {
public:
    using NamedElement::Impl::Impl;

    const fl::ustring& getUri() const { return uri_; }
    void setUri(fl::ustring uri) { uri_ = std::move(uri); }
    const Package& getParentPackage() const { return parent_; }
    void setParentPackage(const Package& parent) { setOwner(parent_ = parent); }

private:
    fl::ustring uri_;
    Package parent_;
};

class Type::Impl : public NamedElement::Impl {
public:
    using NamedElement::Impl::Impl;

    /// The dotted name, which is also that of the type's host class.
    const std::string& getQualifiedName() const { return qualifiedName_; }
    void setQualifiedName(std::string name) { qualifiedName_ = std::move(name); }
    const Package& getOwningPackage() const { return package_; }
    void setOwningPackage(const Package& package) { setOwner(package_ = package); }

    /// True for the type itself and for its superclasses.
    virtual bool conformsTo(const Type& type) const { return type.get() == this; }

    std::unique_ptr<AbstractOwnedCollection> createCollection(const ModelElement& owner,
                                                              const Property& property) const;

protected:
    friend class MetaRegistry;

    CollectionFactory collectionFactory_ = nullptr;
    BuilderFactory builderFactory_ = nullptr;

private:
    std::string qualifiedName_;
    Package package_;
};

class Class::Impl final : public Type::Impl {
public:
    using Type::Impl::Impl;

    const Class& getMetaClass() const override { return Class::metaClass(); }
    bool conformsTo(const Type& type) const override;

    const Class& getSuperclass() const { return superclass_; }
    void setSuperclass(Class superclass) { superclass_ = std::move(superclass); }

    const std::vector<Property>& getOwnedProperties() const { return properties_; }
    const std::vector<Operation>& getOwnedOperations() const { return operations_; }

    /// The inherited ones first.
    std::vector<Property> getAllProperties() const;

    /// Empty for an index that no property has.
    Property findProperty(int index) const;

    /// Raises "UnknownMember" for a name that no property has.
    Property getProperty(fl::ustring_view name) const;

    /// Raises "UnknownType" for a class whose elements cannot be built.
    std::unique_ptr<ModelElement::Builder> instantiateBuilder(const Model& model) const;

private:
    friend class Property::Impl;
    friend class Operation::Impl;

    Class superclass_;
    std::vector<Property> properties_;
    std::vector<Operation> operations_;
};

class EnumLiteral::Impl final : public NamedElement::Impl {
public:
    using NamedElement::Impl::Impl;

    std::int32_t getValue() const { return value_; }
    void setValue(std::int32_t value) { value_ = value; }
    void setParentEnum(const Enum& parent);

    /// The name, unless the literal was given one of its own.
    const fl::ustring& getPublicIdentifier() const {
        return publicIdentifier_ ? *publicIdentifier_ : getName();
    }
    void setPublicIdentifier(fl::ustring identifier) { publicIdentifier_ = std::move(identifier); }

private:
    std::int32_t value_ = 0;
    std::optional<fl::ustring> publicIdentifier_;
};

class Enum::Impl final : public Type::Impl {
public:
    using Type::Impl::Impl;

    const Type& getUnderlyingType() const { return underlyingType_; }
    void setUnderlyingType(Type type) { underlyingType_ = std::move(type); }
    const std::vector<EnumLiteral>& getLiterals() const { return literals_; }

    /// Empty when no literal has that value.
    EnumLiteral findLiteral(std::int32_t value) const;

private:
    friend class EnumLiteral::Impl;

    Type underlyingType_;
    std::vector<EnumLiteral> literals_;
};

/// What properties, operations and arguments share.
class TypedElementImpl : public NamedElement::Impl {
public:
    using NamedElement::Impl::Impl;

    /// Empty for an operation without a result.
    const Type& getType() const { return type_; }
    void setType(Type type) { type_ = std::move(type); }

    int getLower() const { return lower_; }
    int getUpper() const { return upper_; }
    void setLower(int bound) { lower_ = bound; }
    void setUpper(int bound) { upper_ = bound; }

private:
    Type type_;
    int lower_ = 0;
    int upper_ = 0;
};

enum class ValueFlags { one = 1, set = 4, map = 6 };

class Property::Impl final : public TypedElementImpl {
public:
    using TypedElementImpl::TypedElementImpl;

    int getIndex() const { return index_; }
    ValueFlags getValueFlags() const { return valueFlags_; }
    bool isMany() const { return valueFlags_ != ValueFlags::one; }
    bool isComposite() const { return isComposite_; }
    bool isReference() const { return !isComposite_ && elementCast<Class>(getType()); }
    bool isOrdered() const { return isOrdered_; }
    bool isUnique() const { return isUnique_; }
    bool isQualificationUnique() const { return isQualificationUnique_; }
    const std::optional<fl::ustring>& getDefaultValue() const { return defaultValue_; }

    /// Of a map: the property of its elements that is their key.
    const Property& getQualifiedBy() const { return qualifiedBy_; }

    void setIsOrdered(bool flag) { isOrdered_ = flag; }
    void setIsUnique(bool flag) { isUnique_ = flag; }
    void setIsQualificationUnique(bool flag) { isQualificationUnique_ = flag; }
    void setDefaultValue(std::optional<fl::ustring> text) { defaultValue_ = std::move(text); }
    void setQualifiedBy(Property key) { qualifiedBy_ = std::move(key); }
    void setOwningType(const Class& owner);

private:
    friend class AbstractMetaPackage;

    int index_ = 0;
    ValueFlags valueFlags_ = ValueFlags::one;
    bool isComposite_ = false;
    bool isOrdered_ = false;
    bool isUnique_ = false;
    bool isQualificationUnique_ = false;
    std::optional<fl::ustring> defaultValue_;
    Property qualifiedBy_;
};

class Argument::Impl final : public TypedElementImpl {
public:
    using TypedElementImpl::TypedElementImpl;

    bool isInput() const { return isInput_; }
    void setIsInput(bool flag) { isInput_ = flag; }
    void setOperation(const Operation& operation);

private:
    bool isInput_ = false;
};

class Operation::Impl final : public TypedElementImpl {
public:
    using TypedElementImpl::TypedElementImpl;

    bool isAbstract() const { return isAbstract_; }
    bool isStatic() const { return isStatic_; }
    bool isPublic() const { return isPublic_; }
    bool isEvent() const { return isEvent_; }
    const Class& getOwningType() const { return owner_; }
    const std::vector<Argument>& getArguments() const { return arguments_; }

    /// Null for a static operation.
    const AbstractInvoker* getInvoker() const { return invoker_.get(); }

    void setIsAbstract(bool flag) { isAbstract_ = flag; }
    void setIsStatic(bool flag) { isStatic_ = flag; }
    void setIsPublic(bool flag) { isPublic_ = flag; }
    void setIsEvent(bool flag) { isEvent_ = flag; }
    void setOwningType(const Class& owner);

private:
    friend class AbstractMetaPackage;
    friend class Argument::Impl;

    bool isAbstract_ = false;
    bool isStatic_ = false;
    bool isPublic_ = false;
    bool isEvent_ = false;
    Class owner_;
    std::vector<Argument> arguments_;
    std::shared_ptr<const AbstractInvoker> invoker_;
};

} // namespace qx::zero::meta
