#include "common/ModelRefOPCHelper.hpp"

#include "common/HostCall.hpp"
#include "common/Messages.hpp"
#include "common/ZVCacheLocalUtils.hpp"
#include "foundation/File.hpp"

namespace mdlref {

namespace crypto = foundation::crypto;

namespace {

// A constant of the file format, not a secret: signatures detect damage and prove nothing about who
// wrote a package. Changing it makes every stored package look corrupted.
const crypto::Bytes& signatureSalt() {
    constexpr std::string_view text = "zvxc part signatures";
    static const crypto::Bytes salt(text.begin(), text.end());
    return salt;
}

} // namespace

zvsvString ContentDigest::finish(const crypto::Bytes* salt) {
    crypto::Bytes digest = sha512_.finish();
    if (salt != nullptr) {
        digest.insert(digest.end(), salt->begin(), salt->end());
        digest = crypto::CryptoEngine::createSHA512DigestEngine().computeDigest(digest);
    }
    return fl::i18n::to_ustring(crypto::utils::base64Encode(digest));
}

void ContentDigest::addFile(const zvsvString& name, const std::function<fl::filesystem::File()>& open) {
    try {
        open().forEachChunk([this](std::string_view chunk) { add(chunk); });
    } catch (const fl::filesystem::filesystem_error&) {
        zvcache::throwDiagnostic(Zorvel::protectedModel::CouldNotReadFile(name));
    }
}

zvsvString getHashForFile(const zvsvString& fileName, const crypto::Bytes* salt) {
    ContentDigest digest;
    digest.addFile(fileName, [&] { return fl::filesystem::File::open(fileName); });
    return digest.finish(salt);
}

zvsvString ModelRefOPCHelper::getSaltedHashForFile(const zvsvString& fileName) const {
    return getHashForFile(fileName, &signatureSalt());
}

zvsvString ModelRefOPCHelper::getSaltedHashForContent(ContentDigest& content) const {
    return content.finish(&signatureSalt());
}

zvsvString ModelRefOPCHelper::getZvprjVersion() const {
    return zvcache::queryZvprjVersion();
}

zvsvString ModelRefOPCHelper::getZorvelVersion() const {
    return zvcache::getCurrentRelease();
}

matrix::unique_array ModelRefOPCHelper::getQCGInterfaceChecksum(const matrix::unique_array&) const {
    return std::make_unique<vyArray>(matrix::create(""));
}

zvsvString ModelRefOPCHelper::getPlatform() const {
    return zvcache::getPlatformString(false);
}

} // namespace mdlref
