// At most one host object stands for a native object at a time, which makes `==` in a script identity.
#pragma once

#include "classes/ClassSystem.hpp"

#include <any>

namespace ocls {

/// A handle object of the host's language. It keeps its native object alive.
class COSInterface {
public:
    COSInterface(const void* identity, std::any native) : identity_(identity), native_(std::move(native)) {}
    COSInterface(const COSInterface&) = delete;
    COSInterface& operator=(const COSInterface&) = delete;
    ~COSInterface();

    /// Null when the native object is not a `Native`.
    template <class Native>
    const Native* getNative() const {
        return std::any_cast<Native>(&native_);
    }

private:
    const void* identity_;
    std::any native_;
};

namespace factory::basic {

struct BindingRegistry {
    /// The host object of the native object at `identity`, which is made from `native` if it has none.
    static vyArray announce(const void* identity, internal::Name className, std::any native);

    /// True when there was a binding.
    static bool remove(const void* identity);
};

} // namespace factory::basic

namespace factory::impl {

/// Raises "VARNIX:class:InvalidHandle" unless the object of a member access is usable.
void validateSelfPointer(bool isUsable);

} // namespace factory::impl
} // namespace ocls
