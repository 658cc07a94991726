/*
 * Collects property values and child builders under each property's index, then turns them into
 * model elements. The outermost create opens an orchestrator, whose model and transaction the
 * child builders join as the cascade reaches them, and commits once the tree is complete. Pending
 * entries are only read during creation, so a builder can create again after its orchestrator is
 * gone.
 */
#include "modelling/Builder.hpp"

#include "modelling/Messages.hpp"
#include "modelling/Meta.hpp"

namespace qx::zero {

using Builder = ModelElement::Builder;

namespace {

const Model& requireLive(const Model& model) {
    if (!model) {
        reportException(qx0::messages::CannotCreateWithoutModel());
    }
    return model;
}

void requireTaken(int index, const Builder& builder, const meta::Property& property) {
    if (index < 0) {
        reportException(
            qx0::messages::UnknownMember(builder.getMetaClass()->getQualifiedName(), property->getName()));
    }
}

} // namespace

// model_ is initialised before transaction_, so a null model is reported before a transaction is
// started on it.
Builder::Orchestrator::Orchestrator(Builder& root) : model_(requireLive(root.model_)), transaction_(model_) {
    addBuilder(root);
}

Builder::Orchestrator::~Orchestrator() {
    // Builders keep a raw pointer to the orchestrator, so each one added must outlive it and is
    // detached here.
    for (const auto& [builder, element] : created_) {
        builder->orchestrator_ = nullptr;
    }
}

void Builder::Orchestrator::addBuilder(Builder& builder) {
    // Adding a builder again keeps the element already recorded for it, which is what limits it to
    // one element per orchestrator.
    created_.try_emplace(&builder);
    builder.model_ = model_;
    builder.orchestrator_ = this;
}

ModelElement Builder::Orchestrator::getCreatedElement(const Builder& builder) const {
    const auto found = created_.find(const_cast<Builder*>(&builder));
    return found == created_.end() ? ModelElement() : found->second;
}

void Builder::setOrAdd(const meta::Property& property, const Value& value) {
    requireTaken(doSetOrAdd(property, value), *this, property);
}

void Builder::setOrAdd(const meta::Property& property, Pointer& child) {
    requireTaken(doSetOrAdd(property, child), *this, property);
}

int Builder::doSetOrAdd(const meta::Property& property, const Value& value) {
    if (!isOwnProperty(property) || property->isComposite()) {
        return -1;
    }
    value.requireType(property->getType());
    store(property->getIndex(), value);
    return property->getIndex();
}

int Builder::doSetOrAdd(const meta::Property& property, Pointer& child) {
    // On -1 the child has not been moved from, so the caller still owns it.
    if (!isOwnProperty(property) || !property->isComposite() || !child ||
        !child->getMetaClass()->conformsTo(property->getType())) {
        return -1;
    }
    store(property->getIndex(), std::move(child));
    return property->getIndex();
}

bool Builder::isOwnProperty(const meta::Property& property) const {
    // Indexes of different classes can coincide, so the property found at the index is compared as
    // well.
    return getMetaClass()->findProperty(property->getIndex()) == property;
}

Builder::Pending& Builder::prepare(int index) {
    // A single-valued property drops its earlier entry: storing 3 and then 5 leaves 5, while a
    // many-valued one keeps both.
    if (!getMetaClass()->findProperty(index)->isMany()) {
        clear(index);
    }
    given_.set(index);
    return pending_[index];
}

void Builder::store(int index, const Value& value) {
    prepare(index).values.push_back(value);
}

void Builder::store(int index, Pointer child) {
    // A null child leaves an earlier one in place, since prepare is not reached.
    if (child) {
        prepare(index).children.push_back(std::move(child));
    }
}

void Builder::clear(int index) {
    given_.reset(index);
    pending_[index] = {};
}

ModelElement Builder::pendingChild(int index) {
    return given_.test(index) ? createChild(*pending_[index].children.front()) : ModelElement();
}

ModelElement Builder::create(const Uuid& identifier) {
    if (orchestrator_ != nullptr) {
        return doCreate(identifier);
    }
    Orchestrator orchestrator(*this);
    ModelElement element = doCreate(identifier);
    orchestrator.commit();
    return element;
}

ModelElement Builder::doCreate(const Uuid& identifier) {
    // This reference stays valid while the cascade adds child builders, because inserting into a
    // std::map moves no entries. The element is recorded before cascading, so a builder reached
    // again returns it, whatever identifier is passed.
    ModelElement& element = orchestrator_->created_.at(this);
    if (!element) {
        element = createElement(model_, [&] { return allocate(model_, identifier); });
        cascadeCreation(*element.get());
    }
    return element;
}

ModelElement Builder::createChild(Builder& child) {
    if (orchestrator_ != nullptr) {
        orchestrator_->addBuilder(child);
    } else {
        child.setModel(model_);
    }
    return child.create();
}

void Builder::cascadeCreation(Impl& element) {
    for (const meta::Property& property : getMetaClass()->getAllProperties()) {
        const Pending& pending = pending_[property->getIndex()];
        for (const Value& value : pending.values) {
            element.setOrAdd(property, value);
        }
        for (const Pointer& child : pending.children) {
            element.setOrAdd(property, Value::of(createChild(*child)));
        }
    }
}

ModelElement createInto(const ModelElement& owner, const meta::Property& property, Builder& builder,
                        const Uuid& identifier) {
    builder.setModel(owner->getModel());
    // Begun before the child is created, so that one commit covers both creating it and attaching
    // it to the owner.
    Transaction transaction = owner->getModel()->beginTransaction();
    ModelElement child = builder.create(identifier);
    owner->setOrAdd(property, Value::of(child));
    transaction.commit();
    return child;
}

} // namespace qx::zero
