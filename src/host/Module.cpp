#include "host/Module.hpp"

#include "classes/Marshalers.hpp"
#include "common/ZVCacheLocalUtils.hpp"
#include "host/bindings/Wrappers.hpp"
#include "model/InfoFile.hpp"

namespace zvcache::mi {
namespace {

using Registrar = qx::zero::mi::EmptyParentPackage::Registrar;

/// Made at load, which is also what builds the meta-package.
const struct EnumValueMarshalerRegistration {
    EnumValueMarshalerRegistration() {
        forEachEnumeration([]<class E>(E value) {
            Registrar::registerTypeMarshaler(
                metaEnumOf(value), std::make_unique<qx::zero::mi::PolicyBasedEnumValueMarshaler<E>>());
        });
    }

    ~EnumValueMarshalerRegistration() {
        forEachEnumeration([](auto value) { Registrar::unregisterTypeMarshaler(metaEnumOf(value)); });
    }
} registration;

} // namespace
} // namespace zvcache::mi

namespace mi {
namespace {

class zvcachePackage final : public qx::zero::mi::EmptyParentPackage {
public:
    zvcachePackage() : EmptyParentPackage("zvcache") {}

    void initializePackage(ocls::COSPackage* package) override { zvcache::mi::registerClasses(package); }
};

void registerZvcachePackage() {
    zvcachePackage::registerPackage(std::make_unique<zvcachePackage>());
}

} // namespace
} // namespace mi

void VXInitialize_zv_cache() {
    static bool initialised = false;
    if (!std::exchange(initialised, true)) {
        // So that a script's `save` of an info file follows no link that the cache's own writes would not.
        zvcache::setInfoFileWriteRoot(
            [](const fl::ustring& buildFolder) { return zvcache::getWriteRoot(buildFolder); });
        mi::registerZvcachePackage();
    }
}

void VXTerminate_zv_cache() {}
