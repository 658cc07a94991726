#include "modelling/MetaRegistry.hpp"

#include "modelling/Collections.hpp"
#include "modelling/Invoker.hpp"

namespace qx::zero::meta {

struct BuiltInTypes {
    Type boolean, integer, string;
    Class model, modelElement, namedElement, metaClass;
};

const BuiltInTypes& builtInTypes() {
    return *MetaRegistry::getInstance()->builtIn_;
}

MetaRegistry* MetaRegistry::getInstance() {
    static auto* const registry = new MetaRegistry;
    return registry;
}

template <class X>
X MetaRegistry::create(const Model& model, fl::ustring name, const Uuid& identifier) {
    X element = createElement<X>(model, identifier);
    element->setName(std::move(name));
    everCreated_.push_back(element);
    return element;
}

MetaRegistry::MetaRegistry() : model_(Model::create()), freezer_(model_) {
    const auto thawer = freezer_.thaw();
    const auto primitive = [&](const std::string& name, CollectionFactory collectionFactory) {
        Type type = create<Type>(model_, fl::i18n::to_ustring(name), {});
        registerType(type, collectionFactory, nullptr);
        registerTypeNames(type, name, name);
        return type;
    };
    const auto frameworkClass = [&](const char16_t* name, const char* dottedName, const Class& superclass) {
        Class type = create<Class>(model_, name, {});
        type->setQualifiedName(dottedName);
        type->setSuperclass(superclass);
        return type;
    };

    auto types = std::make_unique<BuiltInTypes>();
    types->boolean = primitive("Boolean", &createCollection<bool>);
    types->integer = primitive("Integer", nullptr);
    types->string = primitive("String", &createCollection<fl::ustring>);
    types->model = frameworkClass(u"Model", "qx.zero.Model", {});
    types->modelElement = frameworkClass(u"ModelElement", "qx.zero.ModelElement", {});
    types->namedElement = frameworkClass(u"NamedElement", "qx.zero.meta.NamedElement", types->modelElement);
    types->metaClass = frameworkClass(u"Class", "qx.zero.meta.Class", types->namedElement);
    builtIn_ = types.release();
}

Type MetaRegistry::getType(fl::ustring_view name) const {
    const std::scoped_lock lock(mutex_);
    const auto found = types_.find(fl::i18n::to_string(name));
    if (found == types_.end() || !found->second) {
        reportException(qx0::messages::UnknownType(fl::ustring(name)));
    }
    return found->second;
}

Package MetaRegistry::getRootPackage(const fl::ustring& uri) const {
    const std::scoped_lock lock(mutex_);
    const auto found = rootPackages_.find(uri);
    return found == rootPackages_.end() ? Package() : found->second;
}

void MetaRegistry::registerType(const Type& type, CollectionFactory collectionFactory,
                                BuilderFactory builderFactory) {
    type->collectionFactory_ = collectionFactory;
    type->builderFactory_ = builderFactory;
}

void MetaRegistry::registerTypeNames(const Type& type, const std::string& scopedName,
                                     const std::string& dottedName) {
    type->setQualifiedName(dottedName);
    types_[scopedName] = types_[dottedName] = type;
}

Package Package::create(const Model& model, const Uuid& identifier) {
    return MetaRegistry::getInstance()->create<Package>(model, {}, identifier);
}

template <class X>
X AbstractMetaPackage::create(const fl::ustring& name, const Uuid& identifier) {
    MetaRegistry& registry = *MetaRegistry::getInstance();
    return registry.create<X>(registry.getModel(), name, identifier);
}

Uuid AbstractMetaPackage::toUuid(const std::string& identifier) {
    if (const auto parsed = parseUuid(identifier)) {
        return *parsed;
    }
    reportException(qx0::messages::InvalidValue());
}

Package AbstractMetaPackage::createPackage(const fl::ustring& name, const fl::ustring& uri) {
    auto package = create<Package>(name, {});
    package->setUri(uri);
    return package;
}

Class AbstractMetaPackage::createClass(const fl::ustring& name, const std::string& dottedName,
                                       const std::string& identifier) {
    auto type = create<Class>(name, toUuid(identifier));
    type->setQualifiedName(dottedName);
    return type;
}

Property AbstractMetaPackage::createProperty(const fl::ustring& name, ValueFlags flags, bool isComposite,
                                             const std::string& identifier) {
    auto property = create<Property>(name, toUuid(identifier));
    property->valueFlags_ = flags;
    property->isComposite_ = isComposite;
    return property;
}

Operation AbstractMetaPackage::createOperation(const fl::ustring& name, const Uuid& identifier) {
    return create<Operation>(name, identifier);
}

Argument AbstractMetaPackage::createArgument(const fl::ustring& name, const Uuid& identifier) {
    return create<Argument>(name, identifier);
}

Enum AbstractMetaPackage::createEnum(const fl::ustring& name, const std::string& identifier) {
    return create<Enum>(name, toUuid(identifier));
}

EnumLiteral AbstractMetaPackage::createEnumLiteral(const fl::ustring& name, std::int32_t value,
                                                   const std::string& identifier) {
    auto literal = create<EnumLiteral>(name, toUuid(identifier));
    literal->setValue(value);
    return literal;
}

void AbstractMetaPackage::setPropertyIndex(const Property& property, int index) {
    property->index_ = index;
}

void AbstractMetaPackage::setInvoker(const Operation& operation, std::unique_ptr<AbstractInvoker> invoker) {
    operation->invoker_ = std::move(invoker);
}

void AbstractMetaPackage::registerRootPackage(const Package& package) {
    MetaRegistry::getInstance()->rootPackages_[package->getUri()] = package;
}

void AbstractMetaPackage::unregisterRootPackage(const fl::ustring& uri) {
    MetaRegistry::getInstance()->rootPackages_.erase(uri);
}

const Type& StandardTypes::booleanMeta() {
    return builtInTypes().boolean;
}

const Type& StandardTypes::integerMeta() {
    return builtInTypes().integer;
}

const Type& StandardTypes::stringMeta() {
    return builtInTypes().string;
}

const Class& Class::metaClass() {
    return builtInTypes().metaClass;
}

const Class& NamedElement::Impl::getMetaClass() const {
    return builtInTypes().namedElement;
}

} // namespace qx::zero::meta

namespace qx::zero {

const meta::Class& Model::metaClass() {
    return meta::builtInTypes().model;
}

const meta::Class& ModelElement::metaClass() {
    return meta::builtInTypes().modelElement;
}

} // namespace qx::zero
