// Where meta-packages make their types known, so that elements can be built and parsed by type name.
#pragma once

#include "modelling/Meta.hpp"
#include "modelling/Model.hpp"

#include <mutex>

namespace qx::zero::meta {

struct BuiltInTypes;

/// Never destroyed, because elements that static objects hold need their classes until the process ends.
class MetaRegistry {
public:
    static MetaRegistry* getInstance();

    /// The model of all meta elements. To change it, hold the mutex and thaw it.
    const Model& getModel() const { return model_; }
    std::recursive_mutex& getMutex() const { return mutex_; }
    const Model::Freezer& getFreezer() const { return freezer_; }

    /// By any of its registered names. Raises "UnknownType" when no live type has that name.
    Type getType(fl::ustring_view name) const;

    /// Empty when none is registered.
    Package getRootPackage(const fl::ustring& uri) const;

    /// `builderFactory` is null for a type that is no class.
    void registerType(const Type& type, CollectionFactory collectionFactory, BuilderFactory builderFactory);
    void registerTypeNames(const Type& type, const std::string& scopedName, const std::string& dottedName);

private:
    friend class AbstractMetaPackage;
    friend class Package;
    friend const BuiltInTypes& builtInTypes();

    MetaRegistry();

    /// Meta elements refer to each other by handles, in cycles. They are kept for good, destroyed or not.
    template <class X>
    X create(const Model& model, fl::ustring name, const Uuid& identifier);

    mutable std::recursive_mutex mutex_;
    Model model_;
    Model::Freezer freezer_;
    std::vector<NamedElement> everCreated_;
    std::map<std::string, Type> types_;
    std::map<fl::ustring, Package> rootPackages_;
    const BuiltInTypes* builtIn_;
};

/// What a meta-package needs to make its elements. Identifiers given as text must be well formed.
class AbstractMetaPackage {
protected:
    static Package createPackage(const fl::ustring& name, const fl::ustring& uri);
    static Class createClass(const fl::ustring& name, const std::string& dottedName,
                             const std::string& identifier);
    static Property createProperty(const fl::ustring& name, ValueFlags flags, bool isComposite,
                                   const std::string& identifier);
    static Operation createOperation(const fl::ustring& name, const Uuid& identifier);
    static Argument createArgument(const fl::ustring& name, const Uuid& identifier);
    static Enum createEnum(const fl::ustring& name, const std::string& identifier);
    static EnumLiteral createEnumLiteral(const fl::ustring& name, std::int32_t value,
                                         const std::string& identifier);

    static void setPropertyIndex(const Property& property, int index);
    static void setInvoker(const Operation& operation, std::unique_ptr<AbstractInvoker> invoker);

    static void registerRootPackage(const Package& package);
    static void unregisterRootPackage(const fl::ustring& uri);

    /// Raises "InvalidValue" for a text that is no identifier.
    static Uuid toUuid(const std::string& identifier);

private:
    template <class X>
    static X create(const fl::ustring& name, const Uuid& identifier);
};

} // namespace qx::zero::meta
