// The many-valued kinds of property: sets of values, and maps that own elements and file them by a key.
#pragma once

#include "modelling/Model.hpp"

#include <set>

namespace qx::zero {

class AbstractOwnedCollection {
public:
    /// The bracket around one change. It joins a transaction that is open: one of its own would copy the
    /// whole collection again for every element added.
    class Operation {
    public:
        explicit Operation(const AbstractOwnedCollection& collection);
        void commit();

    private:
        std::optional<Transaction> transaction_;
    };

    /// Without an owner it is a saved copy, which is only read.
    AbstractOwnedCollection(ModelElement::Impl* owner, meta::Property property)
        : owner_(owner), property_(std::move(property)) {}
    AbstractOwnedCollection(const AbstractOwnedCollection&) = delete;
    AbstractOwnedCollection& operator=(const AbstractOwnedCollection&) = delete;
    virtual ~AbstractOwnedCollection() = default;

    ModelElement getOwner() const { return ModelElement(owner_); }
    const meta::Property& getCollectionProperty() const { return property_; }

    virtual std::size_t size() const = 0;
    bool empty() const { return size() == 0; }

    /// In order of the values or of the keys.
    virtual std::vector<Value> values() const = 0;
    virtual void add(const Value& value) = 0;

    /// A cheap test that may say no for a collection that was changed and changed back.
    virtual bool isSurelyEqualTo(const AbstractOwnedCollection& other) const {
        return empty() && other.empty();
    }
    virtual void _basicCopyValues(const AbstractOwnedCollection& other) = 0;

protected:
    /// Announces the coming change to the owner's transaction.
    void modifying() const;

    ModelElement::Impl* owner_;
    meta::Property property_;
};

template <class T>
class PrimitiveSet final : public AbstractOwnedCollection {
public:
    using value_type = T;
    using const_iterator = typename std::set<T>::const_iterator;
    using AbstractOwnedCollection::AbstractOwnedCollection;

    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    std::size_t size() const override { return items_.size(); }
    bool contains(const T& item) const { return items_.contains(item); }

    void insert(const T& item) {
        change([&] { items_.insert(item); });
    }

    template <class Range>
    void insertAll(const Range& range) {
        change([&] { items_.insert(std::begin(range), std::end(range)); });
    }

    template <class Range>
    void assign(const Range& range) {
        change([&] { items_ = std::set<T>(std::begin(range), std::end(range)); });
    }

    std::vector<Value> values() const override {
        std::vector<Value> result;
        result.reserve(size());
        for (const T& item : items_) {
            result.push_back(Value::of(item));
        }
        return result;
    }

    void add(const Value& value) override { insert(value.as<T>()); }

    void _basicCopyValues(const AbstractOwnedCollection& other) override {
        items_ = dynamic_cast<const PrimitiveSet&>(other).items_;
    }

private:
    template <class Change>
    void change(Change apply) {
        Operation operation(*this);
        modifying();
        apply();
        operation.commit();
    }

    std::set<T> items_;
};

/// What an insert does when another element holds the key.
enum class CollisionResolution { refuse = 0, keepExisting = 1, replace = 2 };

/// The key of an element is the value of the property that qualifies the map's meta property.
class ElementMapBase : public AbstractOwnedCollection {
public:
    using AbstractOwnedCollection::AbstractOwnedCollection;

    std::size_t size() const override { return entries_.size() + proxies_.size(); }
    std::vector<Value> values() const override;
    std::vector<ModelElement> getAllValuesAndProxies() const;

    /// Empty when the key is free.
    ModelElement findElement(const Value& key) const;

    /// An element that is replaced or removed is not destroyed; it stays in the model without a container.
    void insert(const ModelElement& element, CollisionResolution resolution);
    void remove(const ModelElement& element);
    void add(const Value& value) override;

    /// Files the elements that the map's proxies stand for, as far as the model has them by now.
    void resolveAll();

    bool isSurelyEqualTo(const AbstractOwnedCollection& other) const override;
    void _basicCopyValues(const AbstractOwnedCollection& other) override;
    void _basicAdd(const ModelElement& element);
    void _basicRemove(const ModelElement& element);
    void _basicClear();

private:
    using Key = std::variant<std::int32_t, fl::ustring>;
    /// The order of the variant, with texts compared a block of units at a time: keys are often paths that
    /// share most of their length.
    struct KeyOrder {
        bool operator()(const Key& left, const Key& right) const;
    };
    static Key toKey(const Value& value);
    Value keyOf(const ModelElement& element) const;

    std::map<Key, Link<ModelElement::Impl>, KeyOrder> entries_;
    std::vector<Link<ModelElement::Impl>> proxies_;
};

template <class KeyType, class Child>
class ElementMap final : public ElementMapBase {
public:
    using ElementMapBase::ElementMapBase;

    /// Empty when the key is free.
    Child find(const KeyType& key) const { return elementCast<Child>(findElement(Value::of(key))); }

    void insert(const Child& child, CollisionResolution resolution) {
        ElementMapBase::insert(child, resolution);
    }

    /// In order of their keys.
    std::vector<Child> elements() const {
        std::vector<Child> result;
        for (const Value& value : values()) {
            result.push_back(value.as<Child>());
        }
        return result;
    }
};

/// The collection factory of the type `T`.
template <class T>
AbstractOwnedCollection* createCollection(const ModelElement& owner, const meta::Property& property) {
    if constexpr (std::is_base_of_v<ModelElement, T>) {
        return new ElementMapBase(owner.get(), property);
    } else {
        return new PrimitiveSet<T>(owner.get(), property);
    }
}

/// Whatever the property holds, as a list: all of a set or a map, or the one value.
std::vector<Value> valuesOf(const ModelElement& element, const meta::Property& property);

class CollectionSlot : public Slot {
public:
    bool hasValue() const override { return !collection()->empty(); }
    Value getValue(Tag tag) const override;
    void setOrAdd(const Value& value, Tag tag) override;
    Value snapshot() const override;
    bool isUnchangedSince(const Value& old) const override;
    void restore(const Value& old) override;

protected:
    using Slot::Slot;
    ~CollectionSlot() = default;

private:
    AbstractOwnedCollection& mutableCollection() {
        return const_cast<AbstractOwnedCollection&>(*collection());
    }
};

template <class T>
class SetSlot final : public CollectionSlot {
public:
    explicit SetSlot(ModelElement::Impl& owner) : CollectionSlot(owner), set_(&owner, property()) {}

    const PrimitiveSet<T>& get() const { return set_; }
    PrimitiveSet<T>& get() { return set_; }
    const AbstractOwnedCollection* collection() const override { return &set_; }

private:
    PrimitiveSet<T> set_;
};

class MapSlotBase : public CollectionSlot {
public:
    Value getValue(Tag tag) const override;
    const AbstractOwnedCollection* collection() const override { return &map(); }
    void inverseAdd(const ModelElement& element) override;
    void inverseRemove(const ModelElement& element) override;
    void destroyContents() override;
    void basicClear() override { map()._basicClear(); }

protected:
    using CollectionSlot::CollectionSlot;
    ~MapSlotBase() = default;

    /// Refuses an owner that is a proxy, and resolves the proxies in the map.
    void prepareAccess() const;

private:
    virtual ElementMapBase& map() const = 0;
};

template <class Key, class Child>
class MapSlot final : public MapSlotBase {
public:
    explicit MapSlot(ModelElement::Impl& owner) : MapSlotBase(owner), map_(&owner, property()) {}

    ElementMap<Key, Child>& get() const {
        prepareAccess();
        return map_;
    }

private:
    ElementMapBase& map() const override { return map_; }

    // Reading resolves proxies and remembers the result.
    mutable ElementMap<Key, Child> map_;
};

} // namespace qx::zero
