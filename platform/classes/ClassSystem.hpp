// The class system of the host's language: packages of classes, each with properties, methods and
// enumeration literals. A plug-in registers a description; the class is defined from it on first use,
// which is why a superclass can be named before it is registered.
#pragma once

#include "services/Array.hpp"

#include <functional>
#include <map>
#include <optional>

/// Frees what was allocated for the host with `calloc`.
void utFree(void* memory);

namespace ocls {

/// Objects that are handed to the class system live in the host's memory.
struct HostAllocated {
    static void* operator new(std::size_t size);
    static void operator delete(void* memory) { utFree(memory); }
};

namespace internal {
/// A name that lives as long as the process.
using Name = std::string_view;
Name makeInterned(std::string_view text);
} // namespace internal

struct COSMethodSignature {
    std::string argumentNames;
    std::string resultType;
    std::vector<std::string> inputTypes; // an instance method's first input is its object
    std::size_t optionalInputs = 0;
};

namespace factory {

enum MethodAttributes : unsigned {
    none = 0,
    hidden = 0x2,
    isStatic = 0x8,
    overridesAllSignatures = 0x200,
    keepsInstance = 0x1000,
};

class OclsMethod : public HostAllocated {
public:
    OclsMethod(std::string name, unsigned attributes, COSMethodSignature signature)
        : name_(std::move(name)), attributes_(attributes), signature_(std::move(signature)) {}
    virtual ~OclsMethod() = default;

    const std::string& getName() const { return name_; }
    unsigned getAttributes() const { return attributes_; }
    const COSMethodSignature& getSignature() const { return signature_; }

    /// Checks the number of inputs, applies the registered conversions and invokes the method.
    std::optional<vyArray> call(vyArray::Cells inputs) const;

private:
    virtual std::optional<vyArray> invoke(const vyArray::Cells& inputs) const = 0;

    std::string name_;
    unsigned attributes_;
    COSMethodSignature signature_;
};

namespace impl {

/// A method that is a plain function. It is static unless its attributes say `keepsInstance`.
class MethodImpl final : public OclsMethod {
public:
    using Function = std::function<std::optional<vyArray>(const vyArray::Cells& inputs)>;

    MethodImpl(std::string name, unsigned attributes, COSMethodSignature signature, Function function)
        : OclsMethod(std::move(name), (attributes & keepsInstance) != 0 ? attributes : attributes | isStatic,
                     std::move(signature)),
          function_(std::move(function)) {}

private:
    std::optional<vyArray> invoke(const vyArray::Cells& inputs) const override { return function_(inputs); }

    Function function_;
};

struct PropertyImpl {
    std::string name;
    std::string type;
    std::function<vyArray(const vyArray& object)> get;
    std::function<void(const vyArray& object, const vyArray& value)> set; // empty for a read-only one
};

} // namespace impl
} // namespace factory

/// What a class declares about itself, in the order in which it does.
struct ClassDefinition {
    struct Literal {
        std::string name;
        std::int32_t value;
    };

    /// Adds a method and keeps it for the life of the class.
    template <class Method, class... Arguments>
    void addMethod(Arguments&&... arguments) {
        methods.push_back(std::make_unique<Method>(std::forward<Arguments>(arguments)...));
    }

    std::string superclass;
    std::vector<factory::impl::PropertyImpl> properties;
    std::vector<std::unique_ptr<factory::OclsMethod>> methods; // the constructor has the class's short name
    std::vector<Literal> literals;
};

class COSClassInfo : public HostAllocated {
public:
    explicit COSClassInfo(std::string fullName) : fullName_(std::move(fullName)) {}
    virtual ~COSClassInfo() = default;

    const std::string& getFullName() const { return fullName_; }
    std::string getShortName() const { return fullName_.substr(fullName_.rfind('.') + 1); }

    virtual void defineClass(ClassDefinition& builder) const = 0;
    virtual bool isEnumeration() const { return false; }
    virtual bool isAbstract() const { return false; }

private:
    std::string fullName_;
};

class COSClass {
public:
    explicit COSClass(std::unique_ptr<COSClassInfo> info) : info_(std::move(info)) {}

    /// Null when no package has a class of that full name.
    static const COSClass* getClass(std::string_view name);

    const COSClassInfo& getInfo() const { return *info_; }
    const ClassDefinition& getDefinition() const;

    /// Both look into the superclasses too, and give null when there is no such member.
    const factory::impl::PropertyImpl* findProperty(std::string_view name) const;
    const factory::OclsMethod* findMethod(std::string_view name) const;

    std::optional<vyArray> findLiteral(std::string_view name) const;

    vyArray construct(vyArray::Cells inputs) const;
    vyArray getProperty(const vyArray& object, std::string_view name) const;
    void setProperty(const vyArray& object, std::string_view name, const vyArray& value) const;

    [[noreturn]] void raiseUnknownMember(std::string_view name) const;

private:
    const COSClass* getSuperclass() const;

    std::unique_ptr<COSClassInfo> info_;
    mutable std::optional<ClassDefinition> definition_;
};

class COSPackage;

class COSPackageInfo : public HostAllocated {
public:
    explicit COSPackageInfo(std::string name) : name_(std::move(name)) {}
    virtual ~COSPackageInfo() = default;

    const std::string& getName() const { return name_; }

    /// Registers the package's classes. Called once, when the package is first looked into.
    virtual void initializePackage(COSPackage* /*package*/) {}

private:
    std::string name_;
};

class COSPackage {
public:
    explicit COSPackage(std::unique_ptr<COSPackageInfo> info) : info_(std::move(info)) {}

    static void addPackage(std::unique_ptr<COSPackageInfo> info);

    /// The package, initialised; null when there is none of that full name.
    static COSPackage* getPackage(std::string_view name);
    static std::vector<std::string> getPackageNames();

    void registerClass(std::unique_ptr<COSClassInfo> info);

    /// In the order of their registration.
    const std::vector<std::unique_ptr<COSClass>>& getClasses() const { return classes_; }

private:
    std::unique_ptr<COSPackageInfo> info_;
    std::vector<std::unique_ptr<COSClass>> classes_;
    bool initialized_ = false;
};

class COSTypeConversion {
public:
    virtual ~COSTypeConversion() = default;

    /// Nothing for a value that this conversion does not apply to.
    virtual std::optional<vyArray> convert(const vyArray& value) const = 0;
};

/// Values are converted from "any": to the type's name for a method's input, and to that name followed
/// by " property" for a property's value.
struct COSTypeRepository {
    static const COSTypeConversion* getConversion(internal::Name from, internal::Name to);
    static void removeConversion(internal::Name from, internal::Name to);
    static void addConversion(internal::Name from, internal::Name to,
                              std::unique_ptr<COSTypeConversion> conversion);
};

} // namespace ocls
