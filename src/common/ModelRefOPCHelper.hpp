// What a model package needs from the running product. Caches use the defaults; a client that protects
// models overrides what it has other answers for.
#pragma once

#include "foundation/Crypto.hpp"
#include "services/Array.hpp"
#include "services/HostString.hpp"

namespace mdlref {

/// Base64(SHA-512(SHA-512(content) + salt)), or Base64(SHA-512(content)) when `salt` is null.
zvsvString getHashForFile(const zvsvString& fileName, const foundation::crypto::Bytes* salt);

class ModelRefOPCHelper {
public:
    ModelRefOPCHelper() = default;
    ModelRefOPCHelper(const ModelRefOPCHelper&) = delete;
    ModelRefOPCHelper& operator=(const ModelRefOPCHelper&) = delete;
    virtual ~ModelRefOPCHelper() = default;

    /// The signature of a part made from this file.
    virtual zvsvString getSaltedHashForFile(const zvsvString& fileName) const;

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
