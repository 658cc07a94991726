/*
 * Builds a host class from the description of an enumeration and installs the conversions to it.
 * registerEnumClass registers an EnumClass, whose defineClass gives the host a constructor, the
 * literals and the methods that read a value. Those methods take the int32 out of the host object
 * with valueOf and work from that number alone, so they also serve values that have no literal.
 */
#include "host/bindings/EnumClass.hpp"

#include "classes/Marshalers.hpp"
#include "modelling/Meta.hpp"

#include <cmath>

namespace zvcache::mi {
namespace {

namespace meta = qx::zero::meta;
using ocls::COSMethodSignature;
using ocls::factory::impl::MethodImpl;
using qx::zero::mi::FromAnyAsStringTypeConverter;
using qx::zero::mi::marshalerOf;

// The marshaler must yield an int32 for the type; std::get throws if the content is anything else.
std::int32_t valueOf(const meta::Enum& type, const vyArray& object) {
    return std::get<std::int32_t>(marshalerOf(type).fromHost(object).content());
}

/// From an object of the class, the name of a literal or a whole number, which need not have a literal.
vyArray construct(const meta::Enum& type, const vyArray& source) {
    // An input that is not a double array, or has more or fewer than one element, goes on to the
    // conversion from text.
    if (const auto* numbers = source.as<vyArray::Doubles>(); numbers != nullptr && numbers->size() == 1) {
        const double number = numbers->front();
        // 3.0 passes both tests. 2.5 fails the first, and 2147483648 fails the second, which is
        // what keeps the cast below within the range of an int32. NaN is not equal to itself and
        // so fails as well.
        if (std::trunc(number) == number && std::abs(number) <= std::numeric_limits<std::int32_t>::max()) {
            return marshalerOf(type).toHost({type, static_cast<std::int32_t>(number)});
        }
    }
    // A number turned down above is tried here too, so the error below means that neither way
    // worked.
    if (auto converted = FromAnyAsStringTypeConverter(type).convert(source)) {
        return std::move(*converted);
    }
    matrix::error_type_mismatch("a whole number or the name of a literal", &source);
}

class EnumClass final : public ocls::COSClassInfo {
public:
    explicit EnumClass(const meta::Enum& type) : COSClassInfo(type->getQualifiedName()), type_(type) {}

    bool isEnumeration() const override { return true; }

    void defineClass(ocls::ClassDefinition& builder) const override {
        builder.superclass = "int32";
        // The constructor bears the short name, while its signature gives the full name as the
        // type of the result.
        builder.addMethod<MethodImpl>(
            getShortName(), ocls::factory::keepsInstance, COSMethodSignature{"", getFullName(), {"any"}},
            [type = type_](const vyArray::Cells& inputs) { return construct(type, inputs.front()); });
        for (const meta::EnumLiteral& literal : type_->getLiterals()) {
            builder.literals.push_back({fl::i18n::to_string(literal->getName()), literal->getValue()});
        }
        addMethod(builder, "getValue", "int32 scalar", [](std::int32_t value) { return vyArray{value}; });
        addTextMethod(builder, "getLiteral", &meta::EnumLiteral::Impl::getName);
        addTextMethod(builder, "getPublicIdentifier", &meta::EnumLiteral::Impl::getPublicIdentifier);
    }

private:
    void addMethod(ocls::ClassDefinition& builder, const char* name, const char* resultType,
                   std::function<vyArray(std::int32_t)> ofValue) const {
        builder.addMethod<MethodImpl>(
            name, ocls::factory::hidden | ocls::factory::keepsInstance,
            COSMethodSignature{"", resultType, {getFullName()}},
            [type = type_, ofValue = std::move(ofValue)](const vyArray::Cells& inputs) {
                // The lambda owns copies of the type and of the function, since it is called long
                // after addMethod has returned.
                return ofValue(valueOf(type, inputs.front()));
            });
    }

    /// A value without a literal gives the empty text.
    void addTextMethod(ocls::ClassDefinition& builder, const char* name,
                       const fl::ustring& (meta::EnumLiteral::Impl::*text)() const) const {
        addMethod(builder, name, qx::zero::mi::textType, [type = type_, text](std::int32_t value) {
            // The literal is looked up at each call. For an object made from 7 in an enumeration
            // without that value, getValue gives 7 and getLiteral the empty text.
            const meta::EnumLiteral literal = type->findLiteral(value);
            return matrix::create(literal ? (literal.get()->*text)() : u"");
        });
    }

    meta::Enum type_;
};

} // namespace

void registerEnumClass(ocls::COSPackage& package, const meta::Enum& type) {
    package.registerClass(std::make_unique<EnumClass>(type));
    // The host knows a type by several spellings, each with a conversion of its own. For a class
    // "a.Mode" the loop covers "a.Mode", "a.Mode property" and "a.Mode scalar".
    for (const char* use : {"", " property", " scalar"}) {
        const auto target = ocls::internal::makeInterned(type->getQualifiedName() + use);
        // Any conversion already there for that spelling is taken out first, so that the one added
        // next replaces it.
        ocls::COSTypeRepository::removeConversion("any", target);
        ocls::COSTypeRepository::addConversion("any", target,
                                               std::make_unique<FromAnyAsStringTypeConverter>(type));
    }
}

} // namespace zvcache::mi
