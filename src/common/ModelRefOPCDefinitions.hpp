// What becomes one part, and one package-level relationship, of a model package.
#pragma once

#include "common/ModelRefOPCHelper.hpp"
#include "foundation/Checksum.hpp"
#include "opc/Package.hpp"

namespace mdlref {

class ModelRefOPCPackage;

class ModelRefOPCPartDefinition {
public:
    using Bytes = foundation::crypto::Bytes;

    ModelRefOPCPartDefinition(zvsvString sourceFile, zvsvString partName, zvsvString typeName,
                              zvsvString extension, std::vector<zvsvString> parameters);
    ModelRefOPCPartDefinition(const ModelRefOPCPartDefinition&) = delete;
    ModelRefOPCPartDefinition& operator=(const ModelRefOPCPartDefinition&) = delete;
    virtual ~ModelRefOPCPartDefinition() = 0;

    /// Creates the part under `storedName`, copies the source file into it, and gives the signature of
    /// exactly the bytes copied. The file is read once, so a file that changes meanwhile cannot make the
    /// part disagree with its signature, nor with `checksum`, which takes the same bytes when it is given.
    zvsvString createPart(ModelRefOPCPackage& package, const zvsvString& category,
                          foundation::crypto::FileChecksum* checksum = nullptr) const;

    /// Creates the part and leaves its content to the virtual `writePart`.
    void createPart(ModelRefOPCPackage& package, const zvsvString& category, const Bytes& key,
                    const Bytes& initializationVector) const;

    /// Gives the signature of what it wrote.
    zvsvString writePart(const opc::model::Part& part, const ModelRefOPCHelper& helper,
                         foundation::crypto::FileChecksum* checksum = nullptr) const;

    /// For a client that encrypts its parts. Here the part stays empty.
    virtual void writePart(const opc::model::Part& /*part*/, const opc::model::ContentType& /*contentType*/,
                           const Bytes& /*key*/, const Bytes& /*initializationVector*/) const {}

    /// The signature of the source file as it is now: of a part that the virtual `writePart` has filled.
    zvsvString getPartContentHash(const ModelRefOPCHelper& helper) const;

    zvsvString storedName; // when it is left empty, the package chooses one as the part is added
    const zvsvString source;
    const zvsvString dest; // the requested part name

    // The components of the content type.
    const zvsvString type;
    const zvsvString purpose;
    const std::vector<zvsvString> properties;

private:
    opc::model::Part createEmptyPart(ModelRefOPCPackage& package, const zvsvString& category) const;
};

class ModelRefOPCRelationshipDefinition {
public:
    ModelRefOPCRelationshipDefinition(zvsvString partName, const zvsvString& year,
                                      const zvsvString& relationshipName, const zvsvString& category);
    ModelRefOPCRelationshipDefinition(const ModelRefOPCRelationshipDefinition&) = delete;
    ModelRefOPCRelationshipDefinition& operator=(const ModelRefOPCRelationshipDefinition&) = delete;
    virtual ~ModelRefOPCRelationshipDefinition() = 0;

    virtual bool isEncrypted() const { return false; }
    virtual zvsvString getEncryptionCategory() const { return {}; }

    void createRelationship(ModelRefOPCPackage& package) const;

    const zvsvString dest; // the stored name of the part that it leads to
    const zvsvString relationshipType;
    const zvsvString name;
};

class ZVCacheOPCPartDefinition final : public ModelRefOPCPartDefinition {
public:
    using ModelRefOPCPartDefinition::ModelRefOPCPartDefinition;
};

class ZVCacheOPCRelationshipDefinition final : public ModelRefOPCRelationshipDefinition {
public:
    ZVCacheOPCRelationshipDefinition(zvsvString partName, const zvsvString& year,
                                     const zvsvString& relationshipName);
};

} // namespace mdlref
