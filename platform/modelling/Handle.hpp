// Who keeps what alive.
//
// There are two kinds of reference. A handle is held from outside a model and keeps the whole model
// alive, so a record stays usable however long it outlives the registry that made it. A `Link` is held
// inside a model and keeps only the memory of its element. Links may therefore form cycles: when the last
// handle goes, the model cuts them all and nothing leaks.
#pragma once

#include <boost/uuid/uuid.hpp>

#include <atomic>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace qx::zero {

/// The value-initialised identifier is nil: whatever is created with it gets a fresh one.
using Uuid = boost::uuids::uuid;

std::string toString(const Uuid& identifier);

/// Reads the form "123e4567-e89b-42d3-a456-426614174000".
std::optional<Uuid> parseUuid(const std::string& text);

namespace meta {
class Class;
}

class ElementImpl {
public:
    /// The count of an element that is being deleted: far from zero, so that it cannot get there again.
    static constexpr int REFCOUNT_DELETING = std::numeric_limits<int>::min() / 2;

    ElementImpl(const ElementImpl&) = delete;
    ElementImpl& operator=(const ElementImpl&) = delete;

    static Uuid generateNewUuid();

    void addRef();
    virtual void removeRef();

    bool isLive() const { return live_; }
    virtual const Uuid& identifier() const { return identifier_; }
    virtual const meta::Class& getMetaClass() const = 0;

protected:
    /// `model` is null for a model itself.
    ElementImpl(ElementImpl* model, const Uuid& identifier);
    virtual ~ElementImpl();

    /// Ends the element's life; for a model, when its last handle goes.
    virtual void invalidate() { live_ = false; }

    ElementImpl* model_;
    bool live_ = true;

private:
    template <class>
    friend class Link;

    void retain() { ++referenceCount_; }
    void release();

    Uuid identifier_;
    std::atomic<int> referenceCount_ = 0;
    std::atomic<int> handleCount_ = 0; // of a model: the handles to it and to its elements
};

template <class Impl>
class Link {
public:
    Link() = default;
    explicit Link(Impl* element) : element_(element) {
        if (element_ != nullptr) {
            static_cast<ElementImpl*>(element_)->retain();
        }
    }
    Link(const Link& other) : Link(other.element_) {}
    Link& operator=(Link other) noexcept {
        std::swap(element_, other.element_);
        return *this;
    }
    ~Link() {
        if (element_ != nullptr) {
            static_cast<ElementImpl*>(element_)->release();
        }
    }

    Impl* get() const { return element_; }
    Impl* operator->() const { return element_; }
    bool operator==(const Link&) const = default;

private:
    Impl* element_ = nullptr;
};

/// The root of all handles. It tests false when it is empty or its element has been destroyed.
class Element {
public:
    using Impl = ElementImpl;

    Element() = default;
    explicit Element(ElementImpl* element) : element_(element) { addRef(); }
    Element(const Element& other) : Element(other.element_) {}
    Element(Element&& other) noexcept : element_(std::exchange(other.element_, nullptr)) {}
    Element& operator=(Element other) noexcept {
        std::swap(element_, other.element_);
        return *this;
    }
    ~Element() { removeRef(); }

    void addRef() const {
        if (element_ != nullptr) {
            element_->addRef();
        }
    }
    void removeRef() const {
        if (element_ != nullptr) {
            element_->removeRef();
        }
    }

    explicit operator bool() const { return element_ != nullptr && element_->isLive(); }
    bool operator==(const Element&) const = default;

    ElementImpl* get() const { return element_; }

    /// Raises "InvalidHandle" for an empty handle.
    ElementImpl* operator->() const;

private:
    ElementImpl* element_ = nullptr;
};

/// Gives the handle class `Self` access to its own `Self::Impl`.
template <class Self, class Base>
class Handle : public Base {
public:
    Handle() = default;

    template <class Impl>
    explicit Handle(Impl* element) : Base(static_cast<typename Self::Impl*>(element)) {}

    auto* get() const { return static_cast<typename Self::Impl*>(Element::get()); }
    auto* operator->() const { return static_cast<typename Self::Impl*>(Element::operator->()); }
};

/// Empty when the element is not of that class.
template <class To>
To elementCast(const Element& element) {
    return To(dynamic_cast<typename To::Impl*>(element.get()));
}

class Model : public Handle<Model, Element> {
public:
    class Impl;
    class Freezer;
    using Handle::Handle;

    static Model create(const Uuid& identifier = {});
    static const meta::Class& metaClass();
};

class ModelElement : public Handle<ModelElement, Element> {
public:
    class Impl;
    class Builder;
    class Constrainables;
    using Handle::Handle;

    static const meta::Class& metaClass();
};

namespace meta {

class NamedElement : public Handle<NamedElement, ModelElement> {
public:
    class Impl;
    using Handle::Handle;
};

class Package : public Handle<Package, NamedElement> {
public:
    class Impl;
    using Handle::Handle;

    static Package create(const Model& model, const Uuid& identifier);
};

class Type : public Handle<Type, NamedElement> {
public:
    class Impl;
    using Handle::Handle;
};

class Class : public Handle<Class, Type> {
public:
    class Impl;
    using Handle::Handle;

    static const Class& metaClass();
};

class Enum : public Handle<Enum, Type> {
public:
    class Impl;
    using Handle::Handle;
};

class EnumLiteral : public Handle<EnumLiteral, NamedElement> {
public:
    class Impl;
    using Handle::Handle;
};

class Property : public Handle<Property, NamedElement> {
public:
    class Impl;
    using Handle::Handle;
};

class Operation : public Handle<Operation, NamedElement> {
public:
    class Impl;
    using Handle::Handle;
};

class Argument : public Handle<Argument, NamedElement> {
public:
    class Impl;
    using Handle::Handle;
};

struct StandardTypes {
    static const Type& booleanMeta();
    static const Type& integerMeta();
    static const Type& stringMeta();
};

} // namespace meta
} // namespace qx::zero
