/*
 * Keeps an element's earlier values and container during a transaction, merges nested records and
 * drops changes that cancelled out. A bit in `changed_` is set exactly when `oldValues_` has an
 * entry for that index, and `getOldValue` relies on this.
 */
#include "modelling/Storage.hpp"

#include "modelling/Meta.hpp"

namespace qx::zero {

using Storage = ModelElement::Impl::Storage;

Value Storage::getOldValue(const meta::Property& property, ReflectionPrivateTag tag) const {
    const Slot& slot = element_->slot(property);
    return isChanged(property->getIndex()) ? oldValues_.at(property->getIndex()) : slot.getValue(tag);
}

void Storage::setOldValue(int index, const Value& value) {
    oldValues_.try_emplace(index, value);
    changed_.set(index);
}

void Storage::setOldContainer(const ModelElement& container, const meta::Property& property) {
    if (!oldContainer_) {
        oldContainer_ = {container, property};
    }
}

void Storage::adopt(Storage& inner) {
    created |= inner.created;
    // Only an element that was there before the transaction has values to go back to.
    if (!created) {
        // `merge` moves only missing keys: with 3="a" here and 3="b", 5="c" inside, the result is
        // 3="a", 5="c".
        oldValues_.merge(inner.oldValues_);
        changed_ |= inner.changed_;
    }
    if (!oldContainer_) {
        oldContainer_ = std::move(inner.oldContainer_);
    }
    destroyed |= inner.destroyed;
}

void Storage::revertUnchanged(const Impl& element) {
    std::erase_if(oldValues_, [&](const auto& old) {
        // Updates the bit and erases the entry together, which keeps the two in step.
        changed_.set(old.first, !element.slot(old.first).isUnchangedSince(old.second));
        return !isChanged(old.first);
    });
}

std::vector<int> ModelElement::Impl::Changes::changedIndexes() const {
    std::vector<int> indexes;
    for (const auto& [index, value] : storage_.oldValues()) {
        indexes.push_back(index);
    }
    return indexes;
}

} // namespace qx::zero
