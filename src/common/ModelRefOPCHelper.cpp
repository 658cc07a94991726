#include "common/ModelRefOPCHelper.hpp"

#include "common/HostCall.hpp"
#include "common/Messages.hpp"
#include "common/ZVCacheLocalUtils.hpp"
#include "foundation/FileStream.hpp"

namespace mdlref {

namespace crypto = foundation::crypto;

zvsvString getHashForFile(const zvsvString& fileName, const crypto::Bytes* salt) {
    const crypto::DigestEngine sha512 = crypto::CryptoEngine::createSHA512DigestEngine();
    fl::filesystem::basic_ifstream file(fileName);
    crypto::Bytes digest = sha512.computeDigest(file);
    if (!file.is_open() || file.bad()) {
        zvcache::throwDiagnostic(Zorvel::protectedModel::CouldNotReadFile(fileName));
    }
    if (salt != nullptr) {
        digest.insert(digest.end(), salt->begin(), salt->end());
        digest = sha512.computeDigest(digest);
    }
    return fl::i18n::to_ustring(crypto::utils::base64Encode(digest));
}

zvsvString ModelRefOPCHelper::getSaltedHashForFile(const zvsvString& fileName) const {
    // A constant of the file format, not a secret: signatures detect damage and prove nothing about who
    // wrote a package. Changing it makes every stored package look corrupted.
    constexpr std::string_view text = "zvxc part signatures";
    static const crypto::Bytes salt(text.begin(), text.end());
    return getHashForFile(fileName, &salt);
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
