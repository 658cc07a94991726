#include "classes/ClassSystem.hpp"

#include "services/Builtin.hpp"

#include <cstdlib>
#include <set>
#include <utility>

void utFree(void* memory) {
    std::free(memory);
}

namespace ocls {
namespace {

template <resource_core::Literal Key>
using Message = resource_core::MessageClass<"VARNIX:class", Key, std::string, std::string>;

struct Registry {
    std::map<std::string, COSPackage, std::less<>> packages;
    std::map<std::pair<std::string, std::string>, std::unique_ptr<COSTypeConversion>> conversions;
    std::set<std::string, std::less<>> names;
};

// Never destroyed: at exit the plug-ins whose code its objects run may be gone already.
Registry& registry() {
    static auto* const instance = new Registry;
    return *instance;
}

} // namespace

void* HostAllocated::operator new(std::size_t size) {
    if (void* memory = std::calloc(1, size)) {
        return memory;
    }
    throw foundation::core::except::bad_alloc();
}

internal::Name internal::makeInterned(std::string_view text) {
    return *registry().names.emplace(text).first;
}

std::optional<vyArray> factory::OclsMethod::call(vyArray::Cells inputs) const {
    if (inputs.size() > signature_.inputTypes.size()) {
        matrix::detail::error_maxrhs();
    }
    if (inputs.size() + signature_.optionalInputs < signature_.inputTypes.size()) {
        matrix::detail::error_minrhs();
    }
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (const auto* conversion = COSTypeRepository::getConversion("any", signature_.inputTypes[i])) {
            inputs[i] = conversion->convert(inputs[i]).value_or(inputs[i]);
        }
    }
    return invoke(inputs);
}

const COSClass* COSClass::getClass(std::string_view name) {
    if (const COSPackage* package = COSPackage::getPackage(name.substr(0, name.rfind('.')))) {
        for (const auto& candidate : package->getClasses()) {
            if (candidate->getInfo().getFullName() == name) {
                return candidate.get();
            }
        }
    }
    return nullptr;
}

const ClassDefinition& COSClass::getDefinition() const {
    if (!definition_) {
        ClassDefinition builder;
        info_->defineClass(builder);
        return definition_.emplace(std::move(builder));
    }
    return *definition_;
}

const COSClass* COSClass::getSuperclass() const {
    return getClass(getDefinition().superclass);
}

const factory::impl::PropertyImpl* COSClass::findProperty(std::string_view name) const {
    for (const auto& property : getDefinition().properties) {
        if (property.name == name) {
            return &property;
        }
    }
    return getSuperclass() != nullptr ? getSuperclass()->findProperty(name) : nullptr;
}

const factory::OclsMethod* COSClass::findMethod(std::string_view name) const {
    for (const auto& method : getDefinition().methods) {
        if (method->getName() == name) {
            return method.get();
        }
    }
    return getSuperclass() != nullptr ? getSuperclass()->findMethod(name) : nullptr;
}

std::optional<vyArray> COSClass::findLiteral(std::string_view name) const {
    for (const auto& literal : getDefinition().literals) {
        if (literal.name == name) {
            return omCreateBuiltinBasedArrayFromUnderlyingArray(info_->getFullName(), {literal.value});
        }
    }
    return std::nullopt;
}

vyArray COSClass::construct(vyArray::Cells inputs) const {
    const factory::OclsMethod* constructor = findMethod(info_->getShortName());
    if (constructor == nullptr || info_->isAbstract()) {
        raiseUnknownMember(info_->getShortName());
    }
    return constructor->call(std::move(inputs)).value_or(vyArray());
}

vyArray COSClass::getProperty(const vyArray& object, std::string_view name) const {
    const auto* property = findProperty(name);
    if (property == nullptr) {
        raiseUnknownMember(name);
    }
    return property->get(object);
}

void COSClass::setProperty(const vyArray& object, std::string_view name, const vyArray& value) const {
    const auto* property = findProperty(name);
    if (property == nullptr) {
        raiseUnknownMember(name);
    }
    if (!property->set) {
        vyErrMsgId(Message<"ReadOnlyProperty">(info_->getFullName(), property->name));
    }
    const auto* conversion = COSTypeRepository::getConversion("any", property->type + " property");
    const std::optional<vyArray> converted = conversion != nullptr ? conversion->convert(value) : value;
    if (!converted) {
        vyErrMsgId(Message<"CannotConvert">(matrix::describe(&value), property->type));
    }
    property->set(object, *converted);
}

void COSClass::raiseUnknownMember(std::string_view name) const {
    vyErrMsgId(Message<"UnknownMember">(info_->getFullName(), std::string(name)));
}

void COSPackage::addPackage(std::unique_ptr<COSPackageInfo> info) {
    const std::string name = info->getName();
    registry().packages.insert_or_assign(name, COSPackage(std::move(info)));
}

COSPackage* COSPackage::getPackage(std::string_view name) {
    const auto found = registry().packages.find(name);
    if (found == registry().packages.end()) {
        return nullptr;
    }
    COSPackage& package = found->second;
    if (!std::exchange(package.initialized_, true)) {
        package.info_->initializePackage(&package);
    }
    return &package;
}

std::vector<std::string> COSPackage::getPackageNames() {
    std::vector<std::string> names;
    for (const auto& [name, package] : registry().packages) {
        names.push_back(name);
    }
    return names;
}

void COSPackage::registerClass(std::unique_ptr<COSClassInfo> info) {
    classes_.push_back(std::make_unique<COSClass>(std::move(info)));
}

const COSTypeConversion* COSTypeRepository::getConversion(internal::Name from, internal::Name to) {
    const auto found = registry().conversions.find({std::string(from), std::string(to)});
    return found == registry().conversions.end() ? nullptr : found->second.get();
}

void COSTypeRepository::removeConversion(internal::Name from, internal::Name to) {
    registry().conversions.erase({std::string(from), std::string(to)});
}

void COSTypeRepository::addConversion(internal::Name from, internal::Name to,
                                      std::unique_ptr<COSTypeConversion> conversion) {
    registry().conversions.emplace(std::pair(std::string(from), std::string(to)), std::move(conversion));
}

} // namespace ocls
