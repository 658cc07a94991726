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

void ModelRefOPCPackage::SignatureTable::assign(const PartName& name, StoredSignature signature) {
    if (sorted_ == rows_.size()) {
        if (rows_.empty() || rows_.back().first < name) {
            rows_.emplace_back(name, std::move(signature));
            ++sorted_;
            return;
        }
        if (const auto found = search(name); found != rows_.end()) {
            removed_ -= found->second.isRemoved() ? 1 : 0;
            found->second = std::move(signature);
            return;
        }
    }
    rows_.emplace_back(name, std::move(signature));
}

void ModelRefOPCPackage::SignatureTable::remove(const PartName& name) {
    sort();
    if (const auto found = search(name); found != rows_.end() && !found->second.isRemoved()) {
        found->second = StoredSignature::removed();
        ++removed_;
    }
    // Closing the gaps moves every row, so it waits until they are the greater part.
    if (2 * removed_ > rows_.size()) {
        std::erase_if(rows_, [](const Row& row) { return row.second.isRemoved(); });
        sorted_ = rows_.size();
        removed_ = 0;
        last_ = 0;
    }
}

const ModelRefOPCPackage::StoredSignature*
ModelRefOPCPackage::SignatureTable::find(const PartName& name) const {
    sort();
    const auto found = search(name);
    return found == rows_.end() || found->second.isRemoved() ? nullptr : &found->second;
}

std::vector<ModelRefOPCPackage::SignatureTable::Row>::iterator
ModelRefOPCPackage::SignatureTable::search(const PartName& name) const {
    const auto sortedEnd = rows_.begin() + static_cast<std::ptrdiff_t>(sorted_);
    for (const std::size_t near : {last_, last_ + 1}) {
        if (near < sorted_ && rows_[near].first == name) {
            last_ = near;
            return rows_.begin() + static_cast<std::ptrdiff_t>(near);
        }
    }
    const auto found =
        std::lower_bound(rows_.begin(), sortedEnd, name,
                         [](const Row& row, const PartName& wanted) { return row.first < wanted; });
    if (found == sortedEnd || found->first != name) {
        return rows_.end();
    }
    last_ = static_cast<std::size_t>(found - rows_.begin());
    return found;
}

void ModelRefOPCPackage::SignatureTable::sort() const {
    if (sorted_ == rows_.size()) {
        return;
    }
    // The rows out of order are few, and a merge needs room only for them.
    const auto byName = [](const Row& left, const Row& right) { return left.first < right.first; };
    const auto tail = rows_.begin() + static_cast<std::ptrdiff_t>(sorted_);
    std::stable_sort(tail, rows_.end(), byName);
    std::inplace_merge(rows_.begin(), tail, rows_.end(), byName);
    // Of the rows of one name, the last one made, which the stable sort and merge leave last, holds.
    auto kept = rows_.begin();
    for (auto row = rows_.begin(); row != rows_.end(); ++row) {
        if (std::next(row) != rows_.end() && std::next(row)->first == row->first) {
            continue;
        }
        if (!row->second.isRemoved()) {
            if (kept != row) {
                *kept = std::move(*row);
            }
            ++kept;
        }
    }
    rows_.erase(kept, rows_.end());
    sorted_ = rows_.size();
    removed_ = 0;
    last_ = 0;
}

void ModelRefOPCPackage::cachePartChecksums() const {
    if (partChecksums_) {
        return;
    }
    SignatureTable checksums;
    if (openMode_ != opc::interfaces::OpenMode::create) {
        // A row for each part, as this system writes the table; growing it would hold it twice for a moment.
        checksums.reserve(package_->countParts());
        const auto relationships = getRelationshipsByType(getSignaturePartRelationship(getPurpose()));
        require(!relationships.empty());
        opc::readXmlChildren(getTargetPart(relationships.at(0)), [&](const xml::Tag& tag) {
            if (tag.name == u"signature") {
                package_->reading().charge(opc::Budget::Kind::signatures, 1);
                checksums.assign(getOwnName(PartName(fl::ustring(tag.find(u"part").value_or(u"")))),
                                 StoredSignature(tag.find(u"md5").value_or(u"")));
            }
        });
    }
    partChecksums_.emplace(std::move(checksums));
}

void ModelRefOPCPackage::forgetSignatures() const {
    partChecksums_.reset();
}

void ModelRefOPCPackage::recordHashForPart(const ModelRefOPCPartDefinition& definition,
                                           const zvsvString& signature) const {
    cachePartChecksums();
    // The package's own name of the part, which shares its text with the package's tables.
    partChecksums_->assign(getPart(PartName(definition.storedName)).getName(), StoredSignature(signature));
}

void ModelRefOPCPackage::removeChecksumForPart(const PartName& name) const {
    cachePartChecksums();
    partChecksums_->remove(name);
}

zvsvString ModelRefOPCPackage::getStoredChecksumForPart(const Part& part) const {
    cachePartChecksums();
    const StoredSignature* const found = partChecksums_->find(part.getName());
    return found == nullptr ? zvsvString() : found->text();
}

void ModelRefOPCPackage::writeBackSignaturePart() {
    cachePartChecksums();
    const fl::ustring type = getSignaturePartRelationship(getPurpose());
    deleteInternalPart(type);
    const Part part =
        createTablePart(getSignaturePartName(), getSignaturePartContentType(getPurpose()), type);
    opc::writeXml(part, [&](xml::Writer& writer) {
        writer.open(u"signatures", {{u"xmlns", getXmlNamespace(u"partSignatures", u"2012")}});
        partChecksums_->forEach([&](const PartName& name, const StoredSignature& signature) {
            package_->writing().charge(opc::Budget::Kind::signatures, 1);
            writer.leaf(u"signature",
                        {{u"xmlns", u""}, {u"part", name.toString()}, {u"md5", signature.text()}});
        });
    });
}

fl::ustring ModelRefOPCPackage::getSharedUtilsSignature(const zvsvString& name,
                                                        const zvsvString& year) const {
    std::map<fl::ustring, std::string> byPartName;
    forEachPart(name, year, [&](const Part& part) {
        byPartName.try_emplace(fl::ustring(part.getName().toString()),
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
