#include "model/MetaPackageZvCache.hpp"

#include "model/Schema.hpp"
#include "modelling/Invoker.hpp"
#include "modelling/PropertySerializer.hpp"

namespace meta = qx::zero::meta;
namespace schema = zvcache::schema;

namespace {

std::string qualify(const char16_t* name, const char* separator) {
    return fl::i18n::to_string(schema::describe().name) + separator + fl::i18n::to_string(name);
}

} // namespace

/// Walks the schema a second time, now that every element exists, and connects them.
class MetaPackageZvCache::Weaver {
public:
    Weaver(const MetaPackageZvCache& owner, meta::MetaRegistry& registry)
        : owner_(owner), registry_(registry), package_(owner.at<meta::Package>(1)) {
        for (const MetaElement& element : owner.elements_) {
            std::visit([this](const auto& handle) { remember(handle); }, element);
        }
    }

    void weave(const schema::Class& row) {
        const auto& type = next<meta::Class>();
        type->setSuperclass(row.superclass != nullptr ? elementCast<meta::Class>(typeNamed(row.superclass))
                                                      : qx::zero::ModelElement::metaClass());
        for (const schema::Property& property : row.properties) {
            weave(property, type);
        }
        for (const schema::Operation& operation : row.operations) {
            weave(operation, type);
        }
        publish(type, row.collectionFactory, row.builderFactory);
    }

    void weave(const schema::Enum& row, meta::PropertySerializerRegistry& serializers) {
        const auto& type = next<meta::Enum>();
        type->setUnderlyingType(meta::StandardTypes::integerMeta());
        for (std::size_t i = 0; i < row.literals.size(); ++i) {
            next<meta::EnumLiteral>()->setParentEnum(type);
        }
        publish(type, row.collectionFactory, nullptr);
        using namespace meta;
        serializers.registerPropertySerializer(type, std::make_unique<EnumPropertySerializerAsName>(type),
                                               "");
        serializers.registerPropertySerializer(type, std::make_unique<EnumPropertySerializerAsValue>(type),
                                               "ID");
        serializers.registerPropertySerializer(type, std::make_unique<EnumPropertySerializerAsPublicId>(type),
                                               "PublicID");
    }

    /// Last of all, because a map's class may come before the class that has its key.
    void qualifyMaps() const {
        for (const auto& [map, key] : keys_) {
            map->setQualifiedBy(elementCast<meta::Class>(map->getType())->getProperty(key));
        }
    }

private:
    void remember(const meta::NamedElement& element) {
        if (const auto type = elementCast<meta::Type>(element)) {
            ownTypes_[type->getName()] = type;
        }
    }

    template <class X>
    const X& next() {
        return owner_.at<X>(position_++);
    }

    meta::Type typeNamed(const char16_t* name) const {
        const auto own = ownTypes_.find(name);
        return own != ownTypes_.end() ? own->second : registry_.getType(name);
    }

    void setSingle(meta::TypedElementImpl& element, const char16_t* type) const {
        element.setType(typeNamed(type));
        element.setLower(1);
        element.setUpper(1);
    }

    void weave(const schema::Property& row, const meta::Class& owner) {
        const auto& property = next<meta::Property>();
        property->setOwningType(owner);
        property->setType(typeNamed(row.type));
        property->setIsQualificationUnique(true);
        if (row.key != nullptr) {
            keys_.emplace_back(property, row.key);
        }
    }

    void weave(const schema::Operation& row, const meta::Class& owner) {
        const auto& operation = next<meta::Operation>();
        operation->setOwningType(owner);
        for (const schema::Argument& argumentRow : row.arguments) {
            const auto& argument = next<meta::Argument>();
            argument->setOperation(operation);
            setSingle(*argument.get(), argumentRow.type);
        }
        if (row.result != nullptr) {
            setSingle(*operation.get(), row.result);
        }
        if (row.makeInvoker != nullptr) {
            setInvoker(operation, row.makeInvoker());
        }
    }

    void publish(const meta::Type& type, meta::CollectionFactory collections, meta::BuilderFactory builders) {
        const char16_t* name = type->getName().c_str();
        type->setOwningPackage(package_);
        registry_.registerType(type, collections, builders);
        registry_.registerTypeNames(type, qualify(name, "::"), qualify(name, "."));
    }

    const MetaPackageZvCache& owner_;
    meta::MetaRegistry& registry_;
    meta::Package package_;
    std::size_t position_ = 2;
    std::map<fl::ustring, meta::Type> ownTypes_;
    std::vector<std::pair<meta::Property, const char16_t*>> keys_;
};

MetaPackageZvCache* MetaPackageZvCache::getInstance() {
    static auto* const instance = new MetaPackageZvCache;
    return instance;
}

MetaPackageZvCache::MetaPackageZvCache() {
    initialize();
}

void MetaPackageZvCache::initialize() {
    meta::MetaRegistry& registry = *meta::MetaRegistry::getInstance();
    const std::scoped_lock lock(registry.getMutex());
    const qx::zero::Model& model = registry.getModel();
    const auto thawer = registry.getFreezer().thaw();

    const qx::zero::Uuid rootIdentifier = toUuid(schema::describe().identifier);
    if (const auto stale = elementCast<meta::Package>(model->findElement(rootIdentifier))) {
        auto removal = model->beginTransaction();
        unregisterRootPackage(stale->getUri());
        stale->destroy();
        removal.commit();
    }

    auto transaction = model->beginTransaction();
    const meta::Package root = place(meta::Package::create(model, rootIdentifier));
    root->setUri(schema::describe().uri);
    instantiate_zvcache();
    weave_zvcache(registry, *meta::PropertySerializerRegistry::getInstance());
    transaction.commit();
    registerRootPackage(root);
}

void MetaPackageZvCache::instantiate_zvcache() {
    const schema::Package& package = schema::describe();
    place(createPackage(package.name, fl::ustring(package.uri) + u'/' + package.name));
    for (const schema::Class& row : package.classes) {
        place(createClass(row.name, qualify(row.name, "."), row.identifier));
        for (const schema::Property& property : row.properties) {
            instantiate(property);
        }
        for (const schema::Operation& operation : row.operations) {
            instantiate(operation);
        }
    }
    for (const schema::Enum& row : package.enums) {
        place(createEnum(row.name, row.identifier));
        for (std::int32_t value = 1; const schema::Named& literal : row.literals) {
            place(createEnumLiteral(literal.name, value++, literal.identifier));
        }
    }
}

void MetaPackageZvCache::instantiate(const schema::Property& row) {
    const auto property = place(createProperty(row.name, row.valueFlags, row.isComposite, row.identifier));
    property->setIsOrdered(row.valueFlags == meta::ValueFlags::one);
    property->setIsUnique(row.valueFlags != meta::ValueFlags::map);
    if (row.defaultValue != nullptr) {
        property->setDefaultValue(row.defaultValue);
    }
    setPropertyIndex(property, row.index);
}

void MetaPackageZvCache::instantiate(const schema::Operation& row) {
    const auto operation = place(createOperation(row.name, toUuid(row.identifier)));
    operation->setIsAbstract(false);
    operation->setIsStatic(row.makeInvoker == nullptr);
    operation->setIsPublic(row.isPublic);
    operation->setIsEvent(false);
    for (const schema::Argument& argument : row.arguments) {
        place(createArgument(argument.name, toUuid(argument.identifier)))->setIsInput(true);
    }
}

void MetaPackageZvCache::weave_zvcache(meta::MetaRegistry& registry,
                                       meta::PropertySerializerRegistry& serializers) {
    at<meta::Package>(1)->setParentPackage(at<meta::Package>(0));
    Weaver weaver(*this, registry);
    for (const schema::Class& row : schema::describe().classes) {
        weaver.weave(row);
    }
    for (const schema::Enum& row : schema::describe().enums) {
        weaver.weave(row, serializers);
    }
    weaver.qualifyMaps();
}
