#include "classes/FrameworkClasses.hpp"

#include "classes/BindingRegistry.hpp"
#include "classes/Marshalers.hpp"
#include "modelling/Collections.hpp"
#include "modelling/Meta.hpp"

namespace qx::zero::mi {
namespace {

using ocls::ClassDefinition;
using ocls::COSMethodSignature;
using ocls::factory::impl::MethodImpl;
using ocls::factory::impl::validateSelfPointer;

template <class X>
X self(const vyArray& object) {
    X element = elementCast<X>(fromHostObject(object));
    validateSelfPointer(static_cast<bool>(element));
    return element;
}

const AbstractOwnedCollection& collection(const vyArray& object) {
    const AbstractOwnedCollection* found = collectionFromHostObject(object);
    validateSelfPointer(found != nullptr);
    return *found;
}

void defineModel(ClassDefinition& builder) {
    builder.addMethod<MethodImpl>("Model", ocls::factory::keepsInstance,
                                  COSMethodSignature{"", "qx.zero.Model", {}},
                                  [](const vyArray::Cells&) { return toHostObject(Model::create()); });
}

void defineModelElement(ClassDefinition& builder) {
    const auto identifier = [](const vyArray& object) {
        return matrix::create(toString(self<ModelElement>(object)->identifier()).c_str());
    };
    builder.properties.push_back({"identifier", textType, identifier, nullptr});
}

void defineMetaClass(ClassDefinition& builder) {
    const auto qualifiedName = [](const vyArray& object) {
        return matrix::create(self<meta::Class>(object)->getQualifiedName().c_str());
    };
    builder.superclass = ModelElement::metaClass()->getQualifiedName();
    builder.properties.push_back({"qualifiedName", textType, qualifiedName, nullptr});
}

void defineSet(ClassDefinition& builder) {
    const auto size = [](const vyArray::Cells& inputs) {
        return vyArray{vyArray::Doubles{static_cast<double>(collection(inputs.front()).size())}};
    };
    const auto toArray = [](const vyArray::Cells& inputs) {
        vyArray::Cells cells;
        for (const Value& value : collection(inputs.front()).values()) {
            cells.push_back(marshalerOf(value.getType()).toHost(value));
        }
        return vyArray{std::move(cells)};
    };
    constexpr unsigned attributes = ocls::factory::keepsInstance;
    builder.addMethod<MethodImpl>("size", attributes, COSMethodSignature{"", "double scalar", {setClass}},
                                  size);
    builder.addMethod<MethodImpl>("toArray", attributes, COSMethodSignature{"", "any", {setClass}}, toArray);
}

void defineKindOfSet(ClassDefinition& builder) {
    builder.superclass = setClass;
}

class FrameworkClass final : public ocls::COSClassInfo {
public:
    FrameworkClass(std::string name, void (*define)(ClassDefinition&))
        : COSClassInfo(std::move(name)), define_(define) {}

    void defineClass(ClassDefinition& builder) const override { define_(builder); }

private:
    void (*define_)(ClassDefinition&);
};

void addClass(const std::string& name, void (*define)(ClassDefinition&)) {
    const std::string packageName = name.substr(0, name.rfind('.'));
    if (ocls::COSPackage::getPackage(packageName) == nullptr) {
        ocls::COSPackage::addPackage(std::make_unique<ocls::COSPackageInfo>(packageName));
    }
    ocls::COSPackage::getPackage(packageName)->registerClass(std::make_unique<FrameworkClass>(name, define));
}

} // namespace

void registerFrameworkPackages() {
    if (ocls::COSClass::getClass(setClass) != nullptr) {
        return;
    }
    addClass(Model::metaClass()->getQualifiedName(), defineModel);
    addClass(ModelElement::metaClass()->getQualifiedName(), defineModelElement);
    addClass(meta::Class::metaClass()->getQualifiedName(), defineMetaClass);
    addClass(setClass, defineSet);
    addClass(mapClass, defineKindOfSet);
    addClass(primitiveSetClass, defineKindOfSet);
}

} // namespace qx::zero::mi
