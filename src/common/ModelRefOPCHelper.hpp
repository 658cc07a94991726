// What a model package needs from the running product. Caches use the defaults; a client that protects
// models overrides what it has other answers for.
#pragma once

#include "foundation/Crypto.hpp"
#include "foundation/File.hpp"
#include "services/Array.hpp"
#include "services/HostString.hpp"

#include <functional>

namespace mdlref {

/// The digest of a part's content, taken as the content passes, so that nothing has to be read twice.
class ContentDigest {
public:
    void add(std::string_view bytes) { sha512_.add(bytes); }
    /// The content, from the start, of the file that `open` gives; one that cannot be opened or read is
    /// reported as the file `name` that could not be read.
    void addFile(const zvsvString& name, const std::function<fl::filesystem::File()>& open);

    /// Base64(SHA-512(SHA-512(content) + salt)), or Base64(SHA-512(content)) when `salt` is null.
    zvsvString finish(const foundation::crypto::Bytes* salt);

private:
    foundation::crypto::IncrementalDigest sha512_ =
        foundation::crypto::CryptoEngine::createSHA512DigestEngine().begin();
};

/// The `ContentDigest` of the file's bytes.
zvsvString getHashForFile(const zvsvString& fileName, const foundation::crypto::Bytes* salt);

class ModelRefOPCHelper {
public:
    ModelRefOPCHelper() = default;
    ModelRefOPCHelper(const ModelRefOPCHelper&) = delete;
    ModelRefOPCHelper& operator=(const ModelRefOPCHelper&) = delete;
    virtual ~ModelRefOPCHelper() = default;

    /// The signature of a part made from this file.
    virtual zvsvString getSaltedHashForFile(const zvsvString& fileName) const;

    /// The signature of a part whose content has passed through `content`.
    virtual zvsvString getSaltedHashForContent(ContentDigest& content) const;

    virtual zvsvString getZvprjVersion() const;
    virtual zvsvString getZorvelVersion() const;
    virtual zvsvString getSupportedTargets(const matrix::unique_array&) const { return {}; }
    virtual matrix::unique_array getQCGInterfaceChecksum(const matrix::unique_array&) const;
    virtual zvsvString getPlatform() const;
    virtual zvsvString getCurrentTarget(const zvsvString&) const { return {}; }
    virtual zvsvString getPasswordForModify(const zvsvString&) const { return {}; }
    virtual void decrypt(const zvsvString&, const zvsvString&, const zvsvString&) const {}
    virtual zvsvString getPasswordForEncryptionCategory(const zvsvString&, const zvsvString&) const {
        return {};
    }
    virtual zvsvString getPasswordForRelationship(const zvsvString&, const zvsvString&) const { return {}; }
};

} // namespace mdlref
