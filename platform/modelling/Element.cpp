#include "modelling/Element.hpp"

#include "modelling/Invoker.hpp"
#include "modelling/Messages.hpp"
#include "modelling/Meta.hpp"
#include "modelling/Model.hpp"
#include "modelling/Storage.hpp"

namespace qx::zero {

using Impl = ModelElement::Impl;

namespace {

[[noreturn]] void reportUnknownMember(const Impl& element, const meta::NamedElement& member) {
    reportException(
        qx0::messages::UnknownMember(element.getMetaClass()->getQualifiedName(), member->getName()));
}

} // namespace

Impl::Impl(const Model& model, const Uuid& identifier, const meta::Class* metaClass)
    : ElementImpl(model.get(), identifier), metaClass_(metaClass) {}

Model::Impl& Impl::model() const {
    return static_cast<Model::Impl&>(*model_);
}

Model Impl::getModel() const {
    return Model(&model());
}

Slot& Impl::slot(int index) const {
    return *slots_.at(index - 1);
}

Slot& Impl::slot(const meta::Property& property) const {
    if (getPropertyByIndex(property->getIndex()) != property) {
        reportUnknownMember(*this, property);
    }
    return slot(property->getIndex());
}

bool Impl::hasPropertyValue(const meta::Property& property, ReflectionPrivateTag /*tag*/) const {
    return slot(property).hasValue();
}

Value Impl::getPropertyValue(const meta::Property& property, ReflectionPrivateTag tag) const {
    return slot(property).getValue(tag);
}

void Impl::setPropertyValue(const meta::Property& property, const Value& value, ReflectionPrivateTag tag) {
    if (property->isMany()) {
        reportUnknownMember(*this, property);
    }
    slot(property).setOrAdd(value, tag);
}

void Impl::setOrAdd(const meta::Property& property, const Value& value) {
    slot(property).setOrAdd(value, PUBLIC_ACCESS);
}

Value Impl::invoke(const meta::Operation& operation, std::span<const Value> arguments) {
    if (operation->getInvoker() == nullptr || !getMetaClass()->conformsTo(operation->getOwningType())) {
        reportUnknownMember(*this, operation);
    }
    return operation->getInvoker()->invoke(*this, arguments);
}

meta::Property Impl::getPropertyByIndex(int index) const {
    return getMetaClass()->findProperty(index);
}

void Impl::setContainer(Impl* container, const meta::Property& property) {
    if (Storage* storage = model().storageFor(*this)) {
        storage->setOldContainer(this->container(), containmentFeature_);
    }
    container_ = container;
    containmentFeature_ = property;
}

void Impl::_setContainedByThis(Impl& child, const meta::Property& property) {
    if (child.container_ != nullptr && (child.container_ != this || child.containmentFeature_ != property)) {
        child._inverseRemoveThis(*child.container_, child.containmentFeature_);
    }
    child.setContainer(this, property);
}

void Impl::_basicSetUncontained() {
    setContainer(nullptr, {});
}

void Impl::inverseAdd(const ModelElement& element, const meta::Property& property) {
    slot(property).inverseAdd(element);
}

void Impl::inverseRemove(const ModelElement& element, const meta::Property& property) {
    slot(property).inverseRemove(element);
}

bool Impl::inverseContainsProxyTo(const ModelElement& element, const meta::Property& property) const {
    return property->isReference() && slot(property).containsProxyTo(element);
}

void Impl::checkCompatibleModel(const ModelElement& element, const meta::Property& property) const {
    if (element && element->model_ != model_) {
        reportException(qx0::messages::IncompatibleModel(property->getName()));
    }
}

void Impl::convertReferencesToProxies() {
    for (const meta::Property& property : getMetaClass()->getAllProperties()) {
        if (property->isReference()) {
            slot(property).basicClear();
        }
    }
}

void Impl::requireResolved() const {
    if (isProxy()) {
        reportException(qx0::messages::CannotModifyProxy());
    }
}

void Impl::notifyCreated() {
    model().add(*this);
    didCreate();
}

void Impl::notifyModifying(int index) {
    if (!isLive()) {
        reportException(qx0::messages::InvalidHandle());
    }
    // A transaction that made the element undoes it whole, and so needs none of its old values.
    if (Storage* storage = model().storageFor(*this);
        storage != nullptr && !storage->created && !storage->isChanged(index)) {
        copyValue(*storage, index);
    }
}

void Impl::notifyDestroying() {
    model().remove(*this);
}

std::unique_ptr<Impl::Changes> Impl::createChanges(const Storage& oldValues) const {
    return std::make_unique<Changes>(oldValues);
}

std::unique_ptr<Impl::Storage> Impl::createStorage() const {
    return std::make_unique<Storage>(This(), slots_.size() + 1);
}

void Impl::copyValue(Storage& storage, int index) const {
    storage.setOldValue(index, slot(index).snapshot());
}

void Impl::copyStateFromStorage(const Storage& storage) {
    for (const auto& [index, value] : storage.oldValues()) {
        slot(index).restore(value);
    }
    if (const auto& old = storage.oldContainer()) {
        container_ = old->container.get();
        containmentFeature_ = old->property;
    }
}

void Impl::destroy() {
    if (!isLive()) {
        return;
    }
    Transaction transaction = model().beginTransaction();
    if (container_ != nullptr) {
        _inverseRemoveThis(*container_, containmentFeature_);
    }
    destroyRecursively();
    transaction.commit();
}

void Impl::destroyRecursively() {
    aboutToDestroy();
    doDestroy();
    _basicSetUncontained();
    notifyDestroying();
    invalidate();
}

void Impl::doDestroy() {
    for (Slot* slot : slots_) {
        slot->destroyContents();
    }
}

void Impl::disassociateIncoming() {
    for (const meta::Property& property : getMetaClass()->getAllProperties()) {
        if (property->isReference()) {
            setPropertyValue(property, Value::ofElement({}, property->getType()));
        }
    }
}

void Impl::basicDisassociateAll() {
    for (Slot* slot : slots_) {
        slot->basicClear();
    }
}

void Impl::invalidate() {
    if (m_callback) {
        std::vector<const AbstractOwnedCollection*> collections;
        for (const Slot* slot : slots_) {
            if (slot->collection() != nullptr) {
                collections.push_back(slot->collection());
            }
        }
        m_callback(*this, collections);
    }
    ElementImpl::invalidate();
}

Slot::Slot(ModelElement::Impl& owner) : owner_(owner), index_(static_cast<int>(owner.slots_.size()) + 1) {
    owner.slots_.push_back(this);
}

ModelElement createElement(const Model& model, const std::function<Impl*()>& allocate) {
    if (!model) {
        reportException(qx0::messages::CannotCreateWithoutModel());
    }
    Transaction transaction = model->beginTransaction();
    ModelElement element(allocate());
    element->notifyCreated();
    transaction.commit();
    return element;
}

} // namespace qx::zero
