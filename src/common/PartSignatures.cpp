// The signature part:
//
//     <signatures xmlns="…/zorvel/2012/partSignatures">
//       <signature xmlns="" part="/stored/name.c" md5="…"/>
//     </signatures>
//
// The attribute is called "md5", although it holds the salted SHA-512. The part has a
// line for every file, so it is streamed and never held as a tree.
#include "common/ModelRefOPCPackage.hpp"
#include "common/PackageNames.hpp"
#include "foundation/Crypto.hpp"
#include "opc/XmlPart.hpp"

#include <algorithm>
#include <string_view>

namespace mdlref {

namespace xml = foundation::xml;
namespace crypto = foundation::crypto;

namespace {

// Base64 as signatures are written. The text of a stored digest is made whenever a part's signature is
// compared or written, so it is made here straight in UTF-16. Three bytes are four digits.
constexpr std::string_view base64Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t notADigit = 0xFF;
constexpr std::uint32_t sixBits = 0x3F;
constexpr auto base64Values = [] {
    std::array<std::uint8_t, 128> values{};
    values.fill(notADigit);
    for (std::size_t digit = 0; digit < base64Digits.size(); ++digit) {
        values.at(static_cast<unsigned char>(base64Digits[digit])) = static_cast<std::uint8_t>(digit);
    }
    return values;
}();

std::uint8_t base64Value(char16_t unit) {
    return unit < base64Values.size() ? base64Values.at(unit) : notADigit;
}

char16_t base64Digit(std::uint32_t value) {
    return static_cast<char16_t>(base64Digits[value & sixBits]);
}

} // namespace

fl::ustring ModelRefOPCPackage::StoredSignature::textOf(const Digest& digest) {
    fl::ustring text(textSize, u'=');
    auto digit = text.begin();
    auto byte = digest.begin();
    for (; byte + 1 != digest.end(); byte += 3) {
        const std::uint32_t bits = std::uint32_t{byte[0]} << 16U | std::uint32_t{byte[1]} << 8U | byte[2];
        *digit++ = base64Digit(bits >> 18U);
        *digit++ = base64Digit(bits >> 12U);
        *digit++ = base64Digit(bits >> 6U);
        *digit++ = base64Digit(bits);
    }
    *digit++ = base64Digit(*byte >> 2U);
    *digit = base64Digit(std::uint32_t{*byte} << 4U);
    return text;
}

std::optional<ModelRefOPCPackage::StoredSignature::Digest>
ModelRefOPCPackage::StoredSignature::digestWithText(fl::ustring_view text) {
    if (text.size() != textSize || !text.ends_with(u"==")) {
        return std::nullopt;
    }
    Digest digest{};
    auto digit = text.begin();
    std::uint32_t allValues = 0; // a character that is no digit sets bits above the sixth
    const auto next = [&] {
        const std::uint32_t value = base64Value(*digit++);
        allValues |= value;
        return value;
    };
    auto byte = digest.begin();
    for (; byte + 1 != digest.end(); byte += 3) {
        std::uint32_t bits = 0;
        for (int count = 0; count < 4; ++count) {
            bits = bits << 6U | next();
        }
        byte[0] = static_cast<std::uint8_t>(bits >> 16U);
        byte[1] = static_cast<std::uint8_t>(bits >> 8U);
        byte[2] = static_cast<std::uint8_t>(bits);
    }
    const std::uint32_t high = next();
    const std::uint32_t low = next();
    *byte = static_cast<std::uint8_t>(high << 2U | low >> 4U);
    constexpr std::uint32_t unusedBits = 0x0F;
    return allValues <= sixBits && (low & unusedBits) == 0 ? std::optional(digest) : std::nullopt;
}

ModelRefOPCPackage::StoredSignature::StoredSignature(fl::ustring_view text) {
    if (const auto digest = digestWithText(text)) {
        form_ = *digest;
    } else {
        form_ = fl::ustring(text);
    }
}

fl::ustring ModelRefOPCPackage::StoredSignature::text() const {
    const auto* digest = std::get_if<Digest>(&form_);
    return digest ? textOf(*digest) : std::get<fl::ustring>(form_);
}

void ModelRefOPCPackage::cachePartChecksums() const {
    if (partChecksums_) {
        return;
    }
    std::map<PartName, StoredSignature> checksums;
    if (openMode_ != opc::interfaces::OpenMode::create) {
        const auto relationships = getRelationshipsByType(getSignaturePartRelationship(getPurpose()));
        require(!relationships.empty());
        opc::readXmlChildren(*getTargetPart(relationships.at(0)).getInputStream(), [&](const xml::Tag& tag) {
            if (tag.name == u"signature") {
                checksums.insert_or_assign(checksums.end(),
                                           getOwnName(PartName(fl::ustring(tag.find(u"part").value_or(u"")))),
                                           StoredSignature(tag.find(u"md5").value_or(u"")));
            }
        });
    }
    partChecksums_ = std::move(checksums);
}

void ModelRefOPCPackage::recordHashForPart(const ModelRefOPCPartDefinition& definition,
                                           const zvsvString& signature) const {
    cachePartChecksums();
    // The package's own name of the part, which shares its text with the package's tables.
    partChecksums_->insert_or_assign(getPart(PartName(definition.storedName)).getName(),
                                     StoredSignature(signature));
}

void ModelRefOPCPackage::removeChecksumForPart(const PartName& name) const {
    cachePartChecksums();
    partChecksums_->erase(name);
}

zvsvString ModelRefOPCPackage::getStoredChecksumForPart(const Part& part) const {
    cachePartChecksums();
    const auto found = partChecksums_->find(part.getName());
    return found == partChecksums_->end() ? zvsvString() : found->second.text();
}

void ModelRefOPCPackage::writeBackSignaturePart() {
    cachePartChecksums();
    const fl::ustring type = getSignaturePartRelationship(getPurpose());
    deleteInternalPart(type);
    const Part part =
        createTablePart(getSignaturePartName(), getSignaturePartContentType(getPurpose()), type);
    opc::writeXml(*part.getOutputStream(), [&](xml::Writer& writer) {
        writer.open(u"signatures", {{u"xmlns", getXmlNamespace(u"partSignatures", u"2012")}});
        for (const auto& [name, signature] : *partChecksums_) {
            writer.leaf(u"signature",
                        {{u"xmlns", u""}, {u"part", name.toString()}, {u"md5", signature.text()}});
        }
    });
}

fl::ustring ModelRefOPCPackage::getSharedUtilsSignature(const zvsvString& name,
                                                        const zvsvString& year) const {
    std::map<fl::ustring, std::string> byPartName;
    forEachPart(name, year, [&](const Part& part) {
        byPartName.try_emplace(part.getName().toString(),
                               fl::i18n::to_string(getStoredChecksumForPart(part)));
    });

    constexpr std::size_t signatureLength = 88;
    crypto::Bytes signatures;
    signatures.reserve(byPartName.size() * signatureLength);
    for (const auto& [partName, signature] : byPartName) {
        signatures.insert(signatures.end(), signature.begin(), signature.end());
    }
    return fl::i18n::to_ustring(
        crypto::utils::base64Encode(crypto::CryptoEngine::createMD5DigestEngine().computeDigest(signatures)));
}

} // namespace mdlref
