/*
 * Turns a class of the metamodel into a host class, through which scripts create model elements,
 * read and set their properties and call their operations. ModelClass puts the definition together
 * from small method objects and property accessors, each holding its own handles to the metamodel.
 * A call on an object first goes through self, which checks the object's type; marshalers then
 * convert between host arrays and model values, and the element does the work. Construct and
 * CreateInto both sort their optional inputs with CreationInputs.
 */
#include "host/bindings/ModelClass.hpp"

#include "classes/BindingRegistry.hpp"
#include "classes/FrameworkClasses.hpp"
#include "classes/InitialValues.hpp"
#include "classes/Marshalers.hpp"
#include "modelling/Collections.hpp"
#include "modelling/Messages.hpp"
#include "modelling/Meta.hpp"

#include <cctype>

namespace zvcache::mi {
namespace {

using namespace qx::zero;
using namespace qx::zero::mi;
using ocls::COSMethodSignature;
using ocls::factory::OclsMethod;
using Inputs = const vyArray::Cells&;

std::string nameOf(const meta::NamedElement& element) {
    return fl::i18n::to_string(element->getName());
}

// Gives the element behind a host object, which may be of the type or of a subtype.
ModelElement self(const vyArray& object, const meta::Class& type) {
    auto element = elementCast<ModelElement>(fromHostObject(object));
    // The test for null comes first, so an object that is no model element fails the validation
    // instead of being dereferenced.
    ocls::factory::impl::validateSelfPointer(element && element->getMetaClass()->conformsTo(type));
    return element;
}

/// What follows the model or the owner among the inputs of a creation.
struct CreationInputs {
    /// At most one of each, where `isInitialValues` tells the two apart.
    CreationInputs(Inputs inputs, bool (*isInitialValues)(const vyArray&)) {
        // The first input is the model or the owner and must be there; the loop starts after it.
        for (const vyArray& input : std::span(inputs).subspan(1)) {
            if (isInitialValues(input) && initialValues == nullptr) {
                // Points into the caller's inputs, so this object must not outlive the call that
                // made it.
                initialValues = &input;
            } else if (const auto given = detail::extractUuid(input); given && !identifier) {
                identifier = given;
            } else {
                reportException(qx0::messages::InvalidValue());
            }
        }
    }

    ModelElement::Builder::Pointer builderOf(const meta::Class& type, const Model& model) const {
        // With initial values the builder is made from them; otherwise it starts out as the class
        // itself makes it.
        return initialValues != nullptr ? detail::createBuilderFromStructFirst(*initialValues, model, type)
                                        : type->instantiateBuilder(model);
    }

    const vyArray* initialValues = nullptr;
    std::optional<Uuid> identifier;
};

class Construct final : public OclsMethod {
public:
    explicit Construct(const meta::Class& type)
        : OclsMethod(nameOf(type), ocls::factory::none,
                     {"model opt_init opt_uuid",
                      type->getQualifiedName(),
                      {Model::metaClass()->getQualifiedName(), "any", "any"},
                      2}),
          type_(type) {}

private:
    std::optional<vyArray> invoke(Inputs inputs) const override {
        const auto model = elementCast<Model>(fromHostObject(inputs.front()));
        if (!model) {
            reportException(qx0::messages::CannotCreateWithoutModel());
        }
        // Only a struct with exactly one element counts as initial values, since one call creates
        // one element. The values and the identifier may come in either order.
        const CreationInputs given(inputs, [](const vyArray& input) {
            return vyIsStruct(&input) && vyGetNumberOfElements(&input) == 1;
        });
        // Without an identifier, create is given a default Uuid.
        return toHostObject(given.builderOf(type_, model)->create(given.identifier.value_or(Uuid())));
    }

    meta::Class type_;
};

// Creates an element straight into a composite property of its owner. The type comes from the
// property and the model from the owner, so the script names neither.
class CreateInto final : public OclsMethod {
public:
    CreateInto(const meta::Class& owner, const meta::Property& property)
        : OclsMethod(
              nameFor(property), ocls::factory::none,
              {"", property->getType()->getQualifiedName(), {owner->getQualifiedName(), "any", "char"}, 2}),
          owner_(owner), property_(property) {}

private:
    static std::string nameFor(const meta::Property& property) {
        std::string name = nameOf(property);
        // A property "parts" gives the method "createIntoParts". The name must not be empty, as
        // its first character is read unasked.
        name.front() = static_cast<char>(std::toupper(name.front()));
        return "createInto" + name;
    }

    std::optional<vyArray> invoke(Inputs inputs) const override {
        const ModelElement owner = self(inputs.front(), owner_);
        // Unlike a constructor, it takes the two only in this order.
        if (inputs.size() == 3 && !vyIsStruct(&inputs[1])) {
            reportException(qx0::messages::InvalidValue());
        }
        const CreationInputs given(inputs, [](const vyArray& input) { return vyIsStruct(&input); });
        // The cast relies on the property's type being a class, which holds because
        // defineProperties adds this method for composite properties only.
        const auto builder =
            given.builderOf(elementCast<meta::Class>(property_->getType()), owner->getModel());
        return toHostObject(createInto(owner, property_, *builder, given.identifier.value_or(Uuid())));
    }

    meta::Class owner_;
    meta::Property property_;
};

class CallOperation final : public OclsMethod {
public:
    CallOperation(const meta::Operation& operation, const OperationBinding& binding)
        : OclsMethod(nameOf(operation), operation->isStatic() ? ocls::factory::isStatic : ocls::factory::none,
                     signatureOf(operation, binding)),
          operation_(operation), binding_(binding) {}

private:
    static COSMethodSignature signatureOf(const meta::Operation& operation, const OperationBinding& binding) {
        const meta::Type& result = operation->getType();
        // The number of optional inputs comes from the binding; the types all come from the
        // operation.
        COSMethodSignature signature{
            "", result ? marshalerOf(result).getHostType() : "void", {}, binding.optionalInputs};
        // A method on an object takes that object as its first input, so the signature has one
        // more input than the operation has arguments.
        if (!operation->isStatic()) {
            signature.inputTypes.push_back(operation->getOwningType()->getQualifiedName());
        }
        for (const meta::Argument& argument : operation->getArguments()) {
            signature.inputTypes.push_back(marshalerOf(argument->getType()).getHostType());
        }
        return signature;
    }

    /// An input that was left out is false or the empty text.
    std::vector<Value> argumentsFrom(std::span<const vyArray> inputs) const {
        std::vector<Value> values;
        for (const meta::Argument& argument : operation_->getArguments()) {
            const meta::Type& type = argument->getType();
            // The number of values so far is also the index of the next input. With three
            // arguments and one input, the first is converted and the other two get defaults.
            if (values.size() < inputs.size()) {
                values.push_back(marshalerOf(type).fromHost(inputs[values.size()]));
            } else {
                // Only two defaults exist, so an argument that may be left out has to be a bool or
                // a text.
                values.push_back(type == metaTypeOf<bool>() ? Value::of(false) : Value::of(fl::ustring()));
            }
        }
        return values;
    }

    std::optional<vyArray> invoke(Inputs inputs) const override {
        // A static operation has no element to go through, so its binding is called directly with
        // all the inputs. Otherwise the first input is the element, which invokes the operation
        // with the rest.
        const Value result = operation_->isStatic()
                                 ? binding_.callStatic(argumentsFrom(inputs))
                                 : self(inputs.front(), operation_->getOwningType())
                                       ->invoke(operation_, argumentsFrom(std::span(inputs).subspan(1)));
        // An operation without a type gives the host no output at all, rather than an empty one.
        return operation_->getType() ? std::optional(marshalerOf(operation_->getType()).toHost(result))
                                     : std::nullopt;
    }

    meta::Operation operation_;
    OperationBinding binding_;
};

// The accessors hold the class and the property by value, because the host calls them long after
// the definition is done.
ocls::factory::impl::PropertyImpl bindValue(const meta::Class& owner, const meta::Property& property) {
    const auto get = [owner, property](const vyArray& object) {
        return marshalerOf(property->getType()).toHost(self(object, owner)->getPropertyValue(property));
    };
    const auto set = [owner, property](const vyArray& object, const vyArray& value) {
        // The object is checked before the value is converted, so when both are wrong it is the
        // object that is reported.
        self(object, owner)->setPropertyValue(property, marshalerOf(property->getType()).fromHost(value));
    };
    return {nameOf(property), marshalerOf(property->getType()).getHostType(), get, set};
}

/// The host gets the element's own collection, and can only read it.
ocls::factory::impl::PropertyImpl bindCollection(const meta::Class& owner, const meta::Property& property) {
    const auto get = [owner, property](const vyArray& object) {
        return toHostObject(*self(object, owner)->getPropertyValue(property).asCollection());
    };
    // The null setter is what makes the property read-only to the host; elements get into a
    // composite one through its CreateInto method.
    return {nameOf(property), property->isComposite() ? setClass : primitiveSetClass, get, nullptr};
}

class ModelClass final : public ocls::COSClassInfo {
public:
    ModelClass(const meta::Class& type, OperationBindings operations)
        : COSClassInfo(type->getQualifiedName()), type_(type), operations_(std::move(operations)) {}

    void defineClass(ocls::ClassDefinition& builder) const override {
        // Only what the type itself owns is defined below; inherited properties and operations
        // come from this superclass, which the type must therefore have.
        builder.superclass = type_->getSuperclass()->getQualifiedName();
        builder.addMethod<Construct>(type_);
        defineProperties(builder);
        // Defined anew for every class, because each has to answer with its own type and not with
        // that of its superclass.
        builder.addMethod<ocls::factory::impl::MethodImpl>(
            "StaticMetaClass", ocls::factory::isStatic | ocls::factory::overridesAllSignatures,
            COSMethodSignature{"", meta::Class::metaClass()->getQualifiedName(), {}},
            [type = type_](Inputs /*inputs*/) { return toHostObject(type); });
        for (const meta::Operation& operation : type_->getOwnedOperations()) {
            if (operation->isPublic()) {
                // The bindings need an entry under the name of every public operation that the
                // type owns. Operations that share a name share the entry.
                builder.addMethod<CallOperation>(operation, operations_.at(operation->getName()));
            }
        }
    }

private:
    void defineProperties(ocls::ClassDefinition& builder) const {
        // Two passes put the single values before the collections. For "name", "items" (many) and
        // "root", the host sees name, root, items.
        for (const meta::Property& property : type_->getOwnedProperties()) {
            if (!property->isMany()) {
                builder.properties.push_back(bindValue(type_, property));
            }
        }
        for (const meta::Property& property : type_->getOwnedProperties()) {
            if (property->isMany()) {
                builder.properties.push_back(bindCollection(type_, property));
            }
            // Asked outside the test for many, so a composite property that holds a single element
            // gets its CreateInto method too.
            if (property->isComposite()) {
                builder.addMethod<CreateInto>(type_, property);
            }
        }
    }

    meta::Class type_;
    OperationBindings operations_;
};

} // namespace

void registerModelClass(ocls::COSPackage& package, const meta::Class& type, OperationBindings operations) {
    package.registerClass(std::make_unique<ModelClass>(type, std::move(operations)));
}

} // namespace zvcache::mi
