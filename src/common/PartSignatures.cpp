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

ModelRefOPCPackage::StoredSignature::StoredSignature(fl::ustring_view text) {
    const bool mayBeBase64 = text.size() == textSize &&
                             std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x80; });
    if (mayBeBase64) {
        if (const auto bytes = crypto::utils::base64Decode(fl::i18n::to_string(text));
            bytes && bytes->size() == digestSize) {
            form_.emplace<Digest>();
            std::copy(bytes->begin(), bytes->end(), std::get<Digest>(form_).begin());
            return;
        }
    }
    form_ = fl::ustring(text);
}

fl::ustring ModelRefOPCPackage::StoredSignature::text() const {
    const auto* digest = std::get_if<Digest>(&form_);
    return digest ? fl::i18n::to_ustring(crypto::utils::base64Encode(*digest)) : std::get<fl::ustring>(form_);
}

void ModelRefOPCPackage::cachePartChecksums() const {
    if (partChecksums_) {
        return;
    }
    std::pmr::map<PartName, StoredSignature> checksums(&signatureTable_);
    if (openMode_ != opc::interfaces::OpenMode::create) {
        const auto relationships = getRelationshipsByType(getSignaturePartRelationship(getPurpose()));
        require(!relationships.empty());
        opc::readXmlChildren(getTargetPart(relationships.at(0)), [&](const xml::Tag& tag) {
            if (tag.name == u"signature") {
                package_->reading().charge(opc::Budget::Kind::signatures, 1);
                checksums.insert_or_assign(checksums.end(),
                                           getOwnName(PartName(fl::ustring(tag.find(u"part").value_or(u"")))),
                                           StoredSignature(tag.find(u"md5").value_or(u"")));
            }
        });
    }
    partChecksums_.emplace(std::move(checksums));
}

void ModelRefOPCPackage::forgetSignatures() const {
    partChecksums_.reset();
    signatureTable_.release();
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
    opc::writeXml(part, [&](xml::Writer& writer) {
        writer.open(u"signatures", {{u"xmlns", getXmlNamespace(u"partSignatures", u"2012")}});
        for (const auto& [name, signature] : partChecksums_->all()) {
            package_->writing().charge(opc::Budget::Kind::signatures, 1);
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
