#include "modelling/Handle.hpp"

#include "modelling/Messages.hpp"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace qx::zero {

std::string toString(const Uuid& identifier) {
    return boost::uuids::to_string(identifier);
}

std::optional<Uuid> parseUuid(const std::string& text) {
    try {
        return boost::uuids::string_generator()(text);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

Uuid ElementImpl::generateNewUuid() {
    return boost::uuids::random_generator()();
}

ElementImpl::ElementImpl(ElementImpl* model, const Uuid& identifier)
    : model_(model != nullptr ? model : this),
      identifier_(identifier.is_nil() ? generateNewUuid() : identifier) {
    if (model_ != this) {
        model_->retain();
    }
}

ElementImpl::~ElementImpl() {
    if (model_ != this) {
        model_->release();
    }
}

void ElementImpl::addRef() {
    retain();
    ++model_->handleCount_;
}

void ElementImpl::removeRef() {
    if (--model_->handleCount_ == 0 && model_->live_) {
        model_->invalidate();
    }
    release();
}

void ElementImpl::release() {
    if (--referenceCount_ == 0) {
        referenceCount_ = REFCOUNT_DELETING;
        delete this;
    }
}

ElementImpl* Element::operator->() const {
    if (element_ == nullptr) {
        reportException(qx0::messages::InvalidHandle());
    }
    return element_;
}

} // namespace qx::zero
