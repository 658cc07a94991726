#include "classes/BindingRegistry.hpp"

#include "services/Diagnostic.hpp"

#include <unordered_map>

namespace ocls {
namespace {

// Never destroyed: static objects may let go of host objects while the process exits.
auto& bindings() {
    static auto* const instance = new std::unordered_map<const void*, std::weak_ptr<COSInterface>>;
    return *instance;
}

} // namespace

COSInterface::~COSInterface() {
    factory::basic::BindingRegistry::remove(identity_);
}

vyArray factory::basic::BindingRegistry::announce(const void* identity, internal::Name className,
                                                  std::any native) {
    COSInterfacePtr object = bindings()[identity].lock();
    if (!object) {
        bindings()[identity] = object = std::make_shared<COSInterface>(identity, std::move(native));
    }
    return {vyArray::Object{std::string(className), object, nullptr}};
}

bool factory::basic::BindingRegistry::remove(const void* identity) {
    return bindings().erase(identity) != 0;
}

void factory::impl::validateSelfPointer(bool isUsable) {
    if (!isUsable) {
        vyErrMsgId(resource_core::MessageClass<"VARNIX:class", "InvalidHandle">());
    }
}

} // namespace ocls
