// Builders collect property values and the builders of children, then make the whole tree at once.
#pragma once

#include "modelling/Model.hpp"

#include <boost/dynamic_bitset.hpp>

namespace qx::zero {

class ModelElement::Builder {
public:
    /// Makes a tree of builders one transaction, in which each builder makes its element once.
    class Orchestrator {
    public:
        explicit Orchestrator(Builder& root);
        ~Orchestrator();

        void addBuilder(Builder& builder);
        ModelElement getCreatedElement(const Builder& builder) const;
        void commit() { transaction_.commit(); }

    private:
        friend class Builder;

        Model model_;
        Transaction transaction_;
        std::map<Builder*, ModelElement> created_;
    };

    using Pointer = std::unique_ptr<Builder>;

    virtual ~Builder() = default;
    virtual const meta::Class& getMetaClass() const = 0;

    /// Adds to a set; sets anything else. A property that takes no such value raises "UnknownMember".
    void setOrAdd(const meta::Property& property, const Value& value);

    /// Takes the builder over, unless the property takes no such child and "UnknownMember" is raised.
    void setOrAdd(const meta::Property& property, Pointer& child);

    /// As above, but the result is the property's index, or -1 in place of "UnknownMember".
    int doSetOrAdd(const meta::Property& property, const Value& value);
    int doSetOrAdd(const meta::Property& property, Pointer& child);

    void setModel(Model model) { model_ = std::move(model); }
    ModelElement create(const Uuid& identifier = {});

    /// Bit i stands for the property with index i.
    const boost::dynamic_bitset<>& givenProperties() const { return given_; }

protected:
    Builder(Model model, std::size_t bitCount)
        : model_(std::move(model)), given_(bitCount), pending_(bitCount) {}

    void store(int index, const Value& value);
    void store(int index, Pointer child);
    void clear(int index);

    template <class T>
    void storeAll(int index, const std::vector<T>& values) {
        for (const T& value : values) {
            store(index, Value::of(value));
        }
    }

    template <class T>
    T pendingValue(int index, const T& otherwise = T()) const {
        return given_.test(index) ? pending_[index].values.front().as<T>() : otherwise;
    }

    template <class T>
    std::vector<T> pendingValues(int index) const {
        std::vector<T> values;
        for (const Value& value : pending_[index].values) {
            values.push_back(value.as<T>());
        }
        return values;
    }

    const std::vector<Pointer>& pendingChildren(int index) const { return pending_[index].children; }

    /// Creates the single child that was given; empty when none was.
    ModelElement pendingChild(int index);

private:
    struct Pending {
        std::vector<Value> values;
        std::vector<Pointer> children;
    };

    virtual Impl* allocate(const Model& model, const Uuid& identifier) const = 0;

    Pending& prepare(int index);
    bool isOwnProperty(const meta::Property& property) const;
    ModelElement doCreate(const Uuid& identifier);
    ModelElement createChild(Builder& child);
    void cascadeCreation(Impl& element);

    Model model_;
    Orchestrator* orchestrator_ = nullptr;
    boost::dynamic_bitset<> given_;
    std::vector<Pending> pending_;
};

/// Completes the accessors of `X::Impl::BuilderImpl` into a builder of `X`.
template <class X>
class TypedBuilder : public X::Impl::BuilderImpl {
public:
    explicit TypedBuilder(const Model& model = {})
        : X::Impl::BuilderImpl(model, X::Impl::propertyCount + 1) {}

    const meta::Class& getMetaClass() const override { return X::metaClass(); }
    X create(const Uuid& identifier = {}) {
        return elementCast<X>(ModelElement::Builder::create(identifier));
    }

private:
    ModelElement::Impl* allocate(const Model& model, const Uuid& identifier) const override {
        return new typename X::Impl(model, identifier);
    }
};

/// Creates a child of `owner` and puts it into the map or the child property, all or nothing.
ModelElement createInto(const ModelElement& owner, const meta::Property& property,
                        ModelElement::Builder& builder, const Uuid& identifier);

} // namespace qx::zero
