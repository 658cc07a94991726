// The base of every model class.
//
// A class states its properties by declaring one `Slot` member for each, in property order. Reflection,
// old values, containment and destruction are written here once, as walks over those slots.
#pragma once

#include "modelling/Value.hpp"

#include <functional>
#include <span>

namespace qx::zero {

class Slot;

class ModelElement::Impl : public ElementImpl {
public:
    class Storage;
    class Changes;
    using BuilderImpl = ModelElement::Builder;

    enum class ReflectionPrivateTag { PUBLIC_ACCESS, NO_PROXY_RESOLVE, IN_MEMORY_ONLY };
    using enum ReflectionPrivateTag;

    /// When set, hears of the end of the element's life, and is given its sets and maps.
    std::function<void(const Impl&, const std::vector<const AbstractOwnedCollection*>&)> m_callback;

    virtual Model getModel() const;
    const meta::Class& getMetaClass() const override { return *metaClass_; }
    ModelElement This() const { return ModelElement(const_cast<Impl*>(this)); }

    // Reflection. A property or an operation of another class raises "UnknownMember".
    virtual bool hasPropertyValue(const meta::Property& property,
                                  ReflectionPrivateTag tag = PUBLIC_ACCESS) const;
    virtual Value getPropertyValue(const meta::Property& property,
                                   ReflectionPrivateTag tag = PUBLIC_ACCESS) const;
    virtual void setPropertyValue(const meta::Property& property, const Value& value,
                                  ReflectionPrivateTag tag = PUBLIC_ACCESS);
    virtual Value invoke(const meta::Operation& operation, std::span<const Value> arguments);

    /// Empty for an index that no property has.
    virtual meta::Property getPropertyByIndex(int index) const;

    /// Adds to a set or a map, refusing a key that is taken; sets any other property.
    void setOrAdd(const meta::Property& property, const Value& value);

    // Containment.
    ModelElement container() const { return ModelElement(container_); }
    Impl* basicContainer() const { return container_; }
    const meta::Property& containmentFeature() const { return containmentFeature_; }
    void _setContainedByThis(Impl& child, const meta::Property& property);
    void _basicSetUncontained();
    void _inverseAddThis(Impl& other, const meta::Property& property) { other.inverseAdd(This(), property); }
    void _inverseRemoveThis(Impl& other, const meta::Property& property) {
        other.inverseRemove(This(), property);
    }
    virtual void inverseAdd(const ModelElement& element, const meta::Property& property);
    virtual void inverseRemove(const ModelElement& element, const meta::Property& property);
    virtual bool inverseContainsProxyTo(const ModelElement& element, const meta::Property& property) const;

    /// Raises "IncompatibleModel" for a live element of another model.
    void checkCompatibleModel(const ModelElement& element, const meta::Property& property) const;

    // Proxies stand for the element with another identifier, until their model has one.
    bool isProxy() const { return proxyFor_.has_value(); }
    const std::optional<Uuid>& proxyIdentifier() const { return proxyFor_; }
    virtual void convertToProxy(const Uuid& identifier) { proxyFor_ = identifier; }
    virtual void convertReferencesToProxies();

    /// Raises "CannotModifyProxy" for a proxy.
    void requireResolved() const;

    // Changes. The notices belong inside a transaction, before the change that they announce.
    void notifyCreated();
    void notifyModifying(int index);
    virtual void notifyDestroying();
    virtual std::unique_ptr<Changes> createChanges(const Storage& oldValues) const;
    virtual std::unique_ptr<Storage> createStorage() const;
    virtual void copyValue(Storage& storage, int index) const;
    virtual void copyStateFromStorage(const Storage& storage);

    /// Takes the element out of its container and destroys it with all that it contains.
    void destroy();
    void destroyRecursively();
    virtual void disassociateIncoming();
    virtual void basicDisassociateAll();

protected:
    /// `metaClass` must outlive the element; it is null for a class that overrides `getMetaClass`.
    Impl(const Model& model, const Uuid& identifier, const meta::Class* metaClass);

    void invalidate() override;
    virtual void didCreate() {}
    virtual void aboutToDestroy() {}
    virtual void doDestroy();

private:
    friend class Model::Impl;
    friend class Slot;

    Model::Impl& model() const;
    Slot& slot(int index) const;
    Slot& slot(const meta::Property& property) const;
    void setContainer(Impl* container, const meta::Property& property);

    const meta::Class* metaClass_;
    std::vector<Slot*> slots_;
    Impl* container_ = nullptr;
    meta::Property containmentFeature_;
    std::optional<Uuid> proxyFor_;
};

/// One property of one element. Each kind of property says here what the element's operations mean for it.
class Slot {
public:
    using Tag = ModelElement::Impl::ReflectionPrivateTag;

    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    virtual bool hasValue() const = 0;
    virtual Value getValue(Tag tag) const = 0;
    virtual void setOrAdd(const Value& value, Tag tag) = 0;

    /// The value in a form that later changes do not reach.
    virtual Value snapshot() const { return getValue(Tag::NO_PROXY_RESOLVE); }
    virtual bool isUnchangedSince(const Value& old) const { return old == snapshot(); }

    /// Assigns without any check or notice.
    virtual void restore(const Value& old) = 0;

    virtual const AbstractOwnedCollection* collection() const { return nullptr; }
    virtual void inverseAdd(const ModelElement& /*element*/) {}
    virtual void inverseRemove(const ModelElement& /*element*/) {}
    virtual bool containsProxyTo(const ModelElement& /*element*/) const { return false; }
    virtual void destroyContents() {}

    /// Lets go of all elements, without notice.
    virtual void basicClear() {}

protected:
    explicit Slot(ModelElement::Impl& owner);
    ~Slot() = default;

    meta::Property property() const { return owner_.getPropertyByIndex(index_); }
    void notifyModifying() { owner_.notifyModifying(index_); }

    ModelElement::Impl& owner_;

private:
    int index_;
};

/// A new element with every property at its default, made in a transaction of its own.
ModelElement createElement(const Model& model, const std::function<ModelElement::Impl*()>& allocate);

template <class X>
X createElement(const Model& model, const Uuid& identifier) {
    return elementCast<X>(createElement(model, [&] { return new typename X::Impl(model, identifier); }));
}

} // namespace qx::zero
