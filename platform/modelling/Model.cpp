/*
 * Keeps a model's elements filed by identifier and runs nested transactions as a stack of frames,
 * each with one record per element touched. Committing an inner frame merges its records into the
 * frame around it, while committing the outermost one tells the listeners what changed. Rolling
 * back first restores each element's state from its record and then puts destroyed elements back.
 * Transactions have to be committed innermost first.
 */
#include "modelling/Model.hpp"

#include "modelling/Messages.hpp"
#include "modelling/Storage.hpp"

#include <unordered_map>

namespace qx::zero {

using Storage = ModelElement::Impl::Storage;

/// The records of one open transaction, in the order in which it first touched their elements.
struct Model::Impl::Frame {
    // Looking up an unknown element inserts a null entry, which the reference then fills. The
    // records live on the heap, so the pointers in `byElement` stay good when the vector grows or
    // the whole frame is moved.
    Storage& storageFor(const ModelElement::Impl& element) {
        Storage*& known = byElement[&element];
        if (known == nullptr) {
            known = records.emplace_back(element.createStorage()).get();
        }
        return *known;
    }

    std::vector<std::unique_ptr<Storage>> records;
    std::unordered_map<const ModelElement::Impl*, Storage*> byElement;
};

// The depth is taken before the frame is pushed: the first transaction gets 1, one nested in it 2.
// A frozen model is refused before the push, so no frame is left behind.
Transaction::Transaction(Model model) : model_(std::move(model)), depth_(model_->frames_.size() + 1) {
    if (model_->frozen_) {
        reportException(qx0::messages::ModelIsFrozen());
    }
    model_->frames_.emplace_back();
}

Transaction::~Transaction() {
    Model::Impl& model = *model_.get();
    // Frames opened later and still on the stack go first: with depth 1 and three frames open, all
    // three are rolled back, innermost first. Nothing happens after a commit, or when an outer
    // transaction has already removed this frame.
    while (depth_ != 0 && model.frames_.size() >= depth_) {
        model.rollBackInnermost();
    }
}

void Transaction::commit() {
    // Refuses a second commit, and a commit while a nested transaction is still open.
    if (depth_ == 0 || depth_ != model_->frames_.size()) {
        reportException(qx0::messages::TransactionOutOfOrder());
    }
    // Set before the listeners run, so the destructor rolls nothing back even if one of them
    // throws.
    depth_ = 0;
    model_->commitInnermost();
}

Model Model::create(const Uuid& identifier) {
    return Model(new Impl(identifier));
}

Model::Impl::Impl(const Uuid& identifier) : ElementImpl(nullptr, identifier) {}

Model::Impl::~Impl() = default;

void Model::Impl::invalidate() {
    ElementImpl::invalidate();
    discardElements();
}

void Model::Impl::discardElements() {
    for (const auto& [identifier, member] : elements_) {
        member.element->invalidate();
        member.element->basicDisassociateAll();
        member.element->container_ = nullptr;
    }
    elements_.clear();
}

// A frozen model answers true so that the caller opens a transaction, whose constructor then
// refuses the change.
bool Model::Impl::needsTransaction() const {
    return frames_.empty() && (frozen_ || !listeners_.empty());
}

bool Model::Impl::isBlank() const {
    return elements_.empty() && frames_.empty() && !frozen_ && listeners_.empty();
}

ModelElement Model::Impl::findElement(const Uuid& identifier) const {
    const auto found = elements_.find(identifier);
    return found == elements_.end() ? ModelElement() : found->second.element->This();
}

// The member map is sorted by identifier, so the elements are sorted again by rank: ranks 5, 2 and
// 9 come out as 2, 5, 9. Ranks are not reused, so no two elements collide here.
std::vector<ModelElement> Model::Impl::elements() const {
    std::map<std::size_t, ModelElement> byRank;
    for (const auto& [identifier, member] : elements_) {
        byRank.emplace(member.rank, member.element->This());
    }
    std::vector<ModelElement> elements;
    elements.reserve(byRank.size());
    for (auto& [rank, element] : byRank) {
        elements.push_back(std::move(element));
    }
    return elements;
}

// Without a proxy identifier the argument is its own candidate, and is returned only if it is not
// a proxy. The metaclass must match exactly; a subclass is not accepted.
ModelElement Model::Impl::peekResolveProxy(const ModelElement& proxy) const {
    const auto& identifier = proxy->proxyIdentifier();
    ModelElement found = identifier ? findElement(*identifier) : proxy;
    return found && !found->isProxy() && found->getMetaClass() == proxy->getMetaClass() ? found
                                                                                        : ModelElement();
}

ModelElement Model::Impl::resolveProxy(const ModelElement& proxy) const {
    ModelElement resolved = peekResolveProxy(proxy);
    return resolved ? resolved : proxy;
}

void Model::Impl::add(ModelElement::Impl& element) {
    if (!elements_.try_emplace(element.identifier(), Member{Link(&element), nextRank_++}).second) {
        reportException(qx0::messages::DuplicateIdentifier(toString(element.identifier())));
    }
    // Reached only once the identifier has proved to be new, so a refused element leaves no
    // record.
    if (Storage* storage = storageFor(element)) {
        storage->created = true;
    }
}

void Model::Impl::remove(ModelElement::Impl& element) {
    if (Storage* storage = storageFor(element)) {
        storage->destroyed = true;
    }
    elements_.erase(element.identifier());
}

Storage* Model::Impl::storageFor(const ModelElement::Impl& element) {
    return frames_.empty() ? nullptr : &frames_.back().storageFor(element);
}

void Model::Impl::commitInnermost() {
    // The frame leaves the stack first. `back()` is then the surrounding transaction that takes
    // over the records, and an outermost commit calls its listeners with no frame open.
    const Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (!frames_.empty()) {
        for (const auto& record : frame.records) {
            frames_.back().storageFor(*record->element().get()).adopt(*record);
        }
    } else if (!listeners_.empty()) {
        announce(frame);
    }
}

void Model::Impl::announce(const Frame& frame) const {
    for (const auto& record : frame.records) {
        const ModelElement::Impl& element = *record->element().get();
        // An attribute set from "a" to "b" and back to "a" is dropped here, and causes no notice
        // by itself.
        record->revertUnchanged(element);
        if (record->created || record->destroyed || !record->oldValues().empty()) {
            const auto changes = element.createChanges(*record);
            // Iterates over a copy, so a listener may add another one without disturbing the loop.
            for (const Listener& listener : std::vector(listeners_)) {
                listener(*changes);
            }
        }
    }
}

void Model::Impl::rollBackInnermost() {
    const Frame frame = std::move(frames_.back());
    frames_.pop_back();
    for (const auto& record : frame.records) {
        ModelElement::Impl& element = *record->element().get();
        element.copyStateFromStorage(*record);
        // An element both created and destroyed in this transaction is no longer a member, so
        // neither loop changes its membership.
        if (record->created && !record->destroyed) {
            elements_.erase(element.identifier());
            element.invalidate();
        }
    }
    // Only now, because a new element may have been given the identifier of a destroyed one.
    for (const auto& record : frame.records) {
        ModelElement::Impl& element = *record->element().get();
        if (record->destroyed && !record->created) {
            elements_.emplace(element.identifier(), Member{Link(&element), nextRank_++});
            element.live_ = true;
        }
    }
}

} // namespace qx::zero
