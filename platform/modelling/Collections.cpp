#include "modelling/Collections.hpp"

#include "modelling/Messages.hpp"
#include "modelling/Meta.hpp"

#include <algorithm>

namespace qx::zero {

AbstractOwnedCollection::Operation::Operation(const AbstractOwnedCollection& collection) {
    if (Model model = collection.getOwner()->getModel(); model->needsTransaction()) {
        transaction_.emplace(std::move(model));
    }
}

void AbstractOwnedCollection::Operation::commit() {
    if (transaction_) {
        transaction_->commit();
    }
}

void AbstractOwnedCollection::modifying() const {
    getOwner()->notifyModifying(property_->getIndex());
}

bool ElementMapBase::KeyOrder::operator()(const Key& left, const Key& right) const {
    if (left.index() != right.index()) {
        return left.index() < right.index();
    }
    if (const auto* number = std::get_if<std::int32_t>(&left)) {
        return *number < std::get<std::int32_t>(right);
    }
    return fl::less_by_units(std::get<fl::ustring>(left), std::get<fl::ustring>(right));
}

ElementMapBase::Key ElementMapBase::toKey(const Value& value) {
    if (const auto* number = std::get_if<std::int32_t>(&value.content())) {
        return *number;
    }
    return value.as<fl::ustring>();
}

Value ElementMapBase::keyOf(const ModelElement& element) const {
    return element->getPropertyValue(property_->getQualifiedBy());
}

std::vector<Value> ElementMapBase::values() const {
    std::vector<Value> result;
    result.reserve(entries_.size());
    for (const auto& [key, element] : entries_) {
        result.push_back(Value::of(element->This()));
    }
    return result;
}

std::vector<ModelElement> ElementMapBase::getAllValuesAndProxies() const {
    std::vector<ModelElement> result;
    result.reserve(size());
    for (const auto& [key, element] : entries_) {
        result.push_back(element->This());
    }
    for (const auto& proxy : proxies_) {
        result.push_back(proxy->This());
    }
    return result;
}

ModelElement ElementMapBase::findElement(const Value& key) const {
    const auto found = entries_.find(toKey(key));
    return found == entries_.end() ? ModelElement() : found->second->This();
}

void ElementMapBase::insert(const ModelElement& element, CollisionResolution resolution) {
    if (!element) {
        return;
    }
    getOwner()->checkCompatibleModel(element, property_);
    const ModelElement holder = element->isProxy() ? ModelElement() : findElement(keyOf(element));
    if (holder == element || (holder && resolution == CollisionResolution::keepExisting)) {
        return;
    }
    if (holder && resolution == CollisionResolution::refuse) {
        reportException(qx0::messages::UniquenessConstraint());
    }

    Operation operation(*this);
    modifying();
    if (holder) {
        holder->_basicSetUncontained();
    }
    if (!element->isProxy()) {
        owner_->_setContainedByThis(*element.get(), property_);
    }
    _basicAdd(element);
    operation.commit();
}

void ElementMapBase::remove(const ModelElement& element) {
    if (!element || findElement(keyOf(element)) != element) {
        return;
    }
    Operation operation(*this);
    modifying();
    _basicRemove(element);
    element->_basicSetUncontained();
    operation.commit();
}

void ElementMapBase::add(const Value& value) {
    const auto element = value.as<ModelElement>();
    if (!value.getType()->conformsTo(property_->getType())) {
        reportException(qx0::messages::CannotAddIncompatibleTypes(value.getType()->getQualifiedName(),
                                                                  property_->getName()));
    }
    insert(element, CollisionResolution::refuse);
}

void ElementMapBase::resolveAll() {
    for (const auto& proxy : std::vector(proxies_)) {
        if (const ModelElement resolved = getOwner()->getModel()->peekResolveProxy(proxy->This())) {
            insert(resolved, CollisionResolution::refuse);
            std::erase(proxies_, proxy);
        }
    }
}

bool ElementMapBase::isSurelyEqualTo(const AbstractOwnedCollection& other) const {
    const auto& map = dynamic_cast<const ElementMapBase&>(other);
    return size() <= 1 && entries_ == map.entries_ && proxies_ == map.proxies_;
}

void ElementMapBase::_basicCopyValues(const AbstractOwnedCollection& other) {
    const auto& map = dynamic_cast<const ElementMapBase&>(other);
    entries_ = map.entries_;
    proxies_ = map.proxies_;
}

void ElementMapBase::_basicAdd(const ModelElement& element) {
    if (element->isProxy()) {
        proxies_.emplace_back(element.get());
    } else {
        entries_.insert_or_assign(toKey(keyOf(element)), Link(element.get()));
    }
}

void ElementMapBase::_basicRemove(const ModelElement& element) {
    entries_.erase(toKey(keyOf(element)));
}

void ElementMapBase::_basicClear() {
    entries_.clear();
    proxies_.clear();
}

std::vector<Value> valuesOf(const ModelElement& element, const meta::Property& property) {
    const Value value = element->getPropertyValue(property);
    return value.asCollection() != nullptr ? value.asCollection()->values() : std::vector{value};
}

Value CollectionSlot::getValue(Tag /*tag*/) const {
    const Value::Collection unowned(Value::Collection(), collection());
    return {property()->getType(), unowned};
}

void CollectionSlot::setOrAdd(const Value& value, Tag /*tag*/) {
    owner_.requireResolved();
    mutableCollection().add(value);
}

Value CollectionSlot::snapshot() const {
    const meta::Type type = property()->getType();
    std::unique_ptr<AbstractOwnedCollection> copy = type->createCollection({}, property());
    copy->_basicCopyValues(*collection());
    return {type, Value::Collection(std::move(copy))};
}

bool CollectionSlot::isUnchangedSince(const Value& old) const {
    return collection()->isSurelyEqualTo(*old.asCollection());
}

void CollectionSlot::restore(const Value& old) {
    mutableCollection()._basicCopyValues(*old.asCollection());
}

void MapSlotBase::prepareAccess() const {
    owner_.requireResolved();
    if (owner_.getModel()->proxyResolutionHolds < 1) {
        map().resolveAll();
    }
}

Value MapSlotBase::getValue(Tag tag) const {
    if (tag == Tag::PUBLIC_ACCESS) {
        map().resolveAll();
    }
    return CollectionSlot::getValue(tag);
}

void MapSlotBase::inverseAdd(const ModelElement& element) {
    notifyModifying();
    map()._basicAdd(element);
}

void MapSlotBase::inverseRemove(const ModelElement& element) {
    notifyModifying();
    map()._basicRemove(element);
}

void MapSlotBase::destroyContents() {
    notifyModifying();
    for (const ModelElement& element : map().getAllValuesAndProxies()) {
        if (!element->isProxy()) {
            element->destroyRecursively();
        }
    }
    basicClear();
}

} // namespace qx::zero
