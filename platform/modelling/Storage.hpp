// What a transaction remembers of one element: enough to undo its changes, or to tell of them.
#pragma once

#include "modelling/Element.hpp"

#include <boost/dynamic_bitset.hpp>

#include <map>

namespace qx::zero {

class ModelElement::Impl::Storage {
public:
    struct Containment {
        ModelElement container;
        meta::Property property;
    };

    Storage(ModelElement element, std::size_t bitCount) : element_(std::move(element)), changed_(bitCount) {}

    const ModelElement& element() const { return element_; }
    bool isChanged(int index) const { return changed_.test(index); }
    const std::map<int, Value>& oldValues() const { return oldValues_; }
    const std::optional<Containment>& oldContainer() const { return oldContainer_; }

    /// The current value for a property that has not changed.
    Value getOldValue(const meta::Property& property, ReflectionPrivateTag tag = PUBLIC_ACCESS) const;

    /// Both keep what they were given first.
    void setOldValue(int index, const Value& value);
    void setOldContainer(const ModelElement& container, const meta::Property& property);

    /// Takes over the record of a nested transaction, where this one has nothing older.
    void adopt(Storage& inner);

    /// Forgets the properties that are back at their old values.
    void revertUnchanged(const Impl& element);

    bool created = false;
    bool destroyed = false;

private:
    ModelElement element_;
    boost::dynamic_bitset<> changed_;
    std::map<int, Value> oldValues_;
    std::optional<Containment> oldContainer_;
};

/// The notice of what a committed transaction did to one element.
class ModelElement::Impl::Changes {
public:
    explicit Changes(const Storage& storage) : storage_(storage) {}

    const ModelElement& element() const { return storage_.element(); }
    bool wasCreated() const { return storage_.created; }
    bool wasDestroyed() const { return storage_.destroyed; }
    std::vector<int> changedIndexes() const;
    Value getOldValue(const meta::Property& property) const { return storage_.getOldValue(property); }

private:
    const Storage& storage_;
};

} // namespace qx::zero
