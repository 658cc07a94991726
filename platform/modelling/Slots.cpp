/*
 * Changes and reads single-valued properties, both plain attributes and links to elements. The
 * checked setters validate first, then open a transaction, give notice and overwrite the value.
 * The restoring and inverse methods write the slot directly and open no transaction, as they are
 * steps of a larger change.
 */
#include "modelling/Slots.hpp"

#include "modelling/Collections.hpp"
#include "modelling/Messages.hpp"
#include "modelling/Meta.hpp"
#include "modelling/Model.hpp"

namespace qx::zero {

void AttributeBase::change(const Value& value) {
    const meta::Property map = owner_.containmentFeature();
    const bool isKey = map && map->getQualifiedBy() == property();
    if (isKey) {
        // Checked before anything is touched: renaming "a" to "b" in a map that already holds "b"
        // raises and leaves both entries alone.
        owner_.basicContainer()->requireResolved();
        const Value entries = owner_.basicContainer()->getPropertyValue(map);
        if (dynamic_cast<const ElementMapBase&>(*entries.asCollection()).findElement(value)) {
            reportException(qx0::messages::UniquenessConstraint());
        }
    }

    Transaction transaction = owner_.getModel()->beginTransaction();
    // The element leaves the map under its old key and returns under the new one. Changing the key
    // while it is filed would leave the entry under the old key.
    if (isKey) {
        owner_._inverseRemoveThis(*owner_.basicContainer(), map);
    }
    notifyModifying();
    restore(value);
    if (isKey) {
        owner_._inverseAddThis(*owner_.basicContainer(), map);
    }
    transaction.commit();
}

ModelElement ElementSlotBase::getElement() const {
    const ModelElement element = held();
    if (element && element->isProxy()) {
        // If the model has no match, the proxy itself comes back and stays held, so the next read
        // tries again.
        held_ = Link(owner_.getModel()->resolveProxy(element).get());
    } else if (!element && element.get() != nullptr && element->getModel() != owner_.getModel()) {
        // An element that is not live tests false although its pointer is set. One of this model
        // is kept, since a rollback may make it live again.
        held_ = {};
    }
    return held();
}

void ElementSlotBase::setElement(const ModelElement& element) {
    owner_.requireResolved();
    // Resolves a held proxy first, so setting the very element it stands for changes nothing.
    const ModelElement old = getElement();
    if (old == element) {
        return;
    }
    owner_.checkCompatibleModel(element, property());

    Transaction transaction = owner_.getModel()->beginTransaction();
    notifyModifying();
    basicSetElement(element);
    if (property()->isComposite() && old) {
        old->_basicSetUncontained();
    }
    if (property()->isComposite() && element) {
        owner_._setContainedByThis(*element.get(), property());
    }
    transaction.commit();
}

bool ElementSlotBase::hasValue() const {
    return static_cast<bool>(held());
}

Value ElementSlotBase::getValue(Tag tag) const {
    // Only public access resolves a proxy; other callers see what is held, and the slot stays as
    // it is.
    return Value::ofElement(tag == Tag::PUBLIC_ACCESS ? getElement() : held(), property()->getType());
}

void ElementSlotBase::setOrAdd(const Value& value, Tag tag) {
    value.requireType(property()->getType());
    const auto element = value.as<ModelElement>();
    // The setter reads the current element first, and would resolve a proxy that is on its way out.
    if (tag != Tag::PUBLIC_ACCESS && element && !element->isProxy() && held() && held_->isProxy()) {
        basicClear();
    }
    setElement(element);
}

void ElementSlotBase::restore(const Value& old) {
    basicSetElement(old.as<ModelElement>());
}

void ElementSlotBase::inverseAdd(const ModelElement& element) {
    notifyModifying();
    basicSetElement(element);
}

void ElementSlotBase::inverseRemove(const ModelElement& /*element*/) {
    notifyModifying();
    basicClear();
}

bool ElementSlotBase::containsProxyTo(const ModelElement& element) const {
    // Peeks, so that asking does not replace the held proxy.
    return held() && held_->isProxy() && owner_.getModel()->peekResolveProxy(held()) == element;
}

void ElementSlotBase::destroyContents() {
    // Only an owned child is destroyed; a plain reference is left alone. Notice is given while the
    // child is still in place.
    if (const ModelElement child = held(); child && property()->isComposite()) {
        notifyModifying();
        child->destroyRecursively();
        basicClear();
    }
}

} // namespace qx::zero
