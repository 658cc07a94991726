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
#include "opc/XmlPart.hpp"

namespace mdlref {

namespace xml = foundation::xml;

void ModelRefOPCPackage::cachePartChecksums() const {
    if (partChecksums_) {
        return;
    }
    std::map<PartName, std::string> checksums;
    if (openMode_ != opc::interfaces::OpenMode::create) {
        const auto relationships = getRelationshipsByType(getSignaturePartRelationship(getPurpose()));
        require(!relationships.empty());
        opc::readXmlChildren(*getTargetPart(relationships.at(0)).getInputStream(), [&](const xml::Tag& tag) {
            if (tag.name == u"signature") {
                checksums.insert_or_assign(checksums.end(),
                                           getOwnName(PartName(fl::ustring(tag.find(u"part").value_or(u"")))),
                                           fl::i18n::to_string(tag.find(u"md5").value_or(u"")));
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
                                     fl::i18n::to_string(signature));
}

void ModelRefOPCPackage::removeChecksumForPart(const PartName& name) const {
    cachePartChecksums();
    partChecksums_->erase(name);
}

zvsvString ModelRefOPCPackage::getStoredChecksumForPart(const Part& part) const {
    cachePartChecksums();
    const auto found = partChecksums_->find(part.getName());
    return found == partChecksums_->end() ? zvsvString() : fl::i18n::to_ustring(found->second);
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
            writer.leaf(
                u"signature",
                {{u"xmlns", u""}, {u"part", name.toString()}, {u"md5", fl::i18n::to_ustring(signature)}});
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

    namespace crypto = foundation::crypto;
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
