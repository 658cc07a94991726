// The single-valued kinds of property. Sets and maps are in Collections.hpp.
#pragma once

#include "modelling/Element.hpp"

namespace qx::zero {

class AttributeBase : public Slot {
public:
    bool hasValue() const override { return true; }

protected:
    using Slot::Slot;
    ~AttributeBase() = default;

    /// One transaction. When the attribute is the key by which its element is filed, files it anew.
    void change(const Value& value);
};

/// A Boolean, a text or an enumeration value.
template <class T>
class Attribute final : public AttributeBase {
public:
    explicit Attribute(ModelElement::Impl& owner, T initial = T())
        : AttributeBase(owner), value_(std::move(initial)) {}

    const T& get() const { return value_; }

    void set(const T& value) {
        owner_.requireResolved();
        if (value != value_) {
            change(Value::of(value));
        }
    }

    Value getValue(Tag /*tag*/) const override { return Value::of(value_); }
    void setOrAdd(const Value& value, Tag /*tag*/) override { set(value.as<T>()); }
    void restore(const Value& old) override { value_ = old.as<T>(); }

private:
    T value_;
};

class ElementSlotBase : public Slot {
public:
    bool hasValue() const override;
    Value getValue(Tag tag) const override;
    void setOrAdd(const Value& value, Tag tag) override;
    void restore(const Value& old) override;
    void inverseAdd(const ModelElement& element) override;
    void inverseRemove(const ModelElement& element) override;
    bool containsProxyTo(const ModelElement& element) const override;
    void destroyContents() override;
    void basicClear() override { basicSetElement({}); }

protected:
    using Slot::Slot;
    ~ElementSlotBase() = default;

    ModelElement getElement() const;
    void setElement(const ModelElement& element);
    void basicSetElement(const ModelElement& element) { held_ = Link(element.get()); }

private:
    ModelElement held() const { return ModelElement(held_.get()); }

    // Reading resolves a proxy and remembers the result.
    mutable Link<ModelElement::Impl> held_;
};

/// An owned child or a reference; which of the two is the meta property's to say.
template <class X>
class ElementSlot final : public ElementSlotBase {
public:
    explicit ElementSlot(ModelElement::Impl& owner) : ElementSlotBase(owner) {}

    X get() const { return elementCast<X>(getElement()); }

    /// An element that is replaced is not destroyed; a child stays in the model without a container.
    void set(const X& element) { setElement(element); }

    /// Without check, notice or containment.
    void basicSet(const X& element) { basicSetElement(element); }
};

} // namespace qx::zero
