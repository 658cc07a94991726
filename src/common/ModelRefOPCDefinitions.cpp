#include "common/ModelRefOPCDefinitions.hpp"

#include "common/HostCall.hpp"
#include "common/Messages.hpp"
#include "common/ModelRefOPCPackage.hpp"
#include "common/PackageNames.hpp"
#include "foundation/File.hpp"

namespace mdlref {

ModelRefOPCPartDefinition::ModelRefOPCPartDefinition(zvsvString sourceFile, zvsvString partName,
                                                     zvsvString typeName, zvsvString extension,
                                                     std::vector<zvsvString> parameters)
    : source(std::move(sourceFile)), dest(std::move(partName)), type(std::move(typeName)),
      purpose(std::move(extension)), properties(std::move(parameters)) {}

ModelRefOPCPartDefinition::~ModelRefOPCPartDefinition() = default;

opc::model::Part ModelRefOPCPartDefinition::createEmptyPart(ModelRefOPCPackage& package,
                                                            const zvsvString& category) const {
    // An extension can hold any character, and a content type cannot: a ";" would start a parameter.
    const zvsvString extension = opc::model::URI::encodeComponent(purpose, u"+");
    return package.createPart(opc::model::PartName(storedName),
                              opc::model::ContentType(getContentType(type, extension, properties, category)));
}

zvsvString ModelRefOPCPartDefinition::createPart(ModelRefOPCPackage& package, const zvsvString& category,
                                                 foundation::crypto::FileChecksum* checksum) const {
    return writePart(createEmptyPart(package, category), package.getHelper(), checksum);
}

void ModelRefOPCPartDefinition::createPart(ModelRefOPCPackage& package, const zvsvString& category,
                                           const Bytes& key, const Bytes& initializationVector) const {
    const opc::model::Part part = createEmptyPart(package, category);
    writePart(part, part.getContentType(), key, initializationVector);
}

zvsvString ModelRefOPCPartDefinition::writePart(const opc::model::Part& part, const ModelRefOPCHelper& helper,
                                                foundation::crypto::FileChecksum* checksum) const {
    const auto content = part.getOutputStream();
    ContentDigest digest;
    try {
        fl::filesystem::File::open(source).forEachChunk([&](std::string_view chunk) {
            digest.add(chunk);
            if (checksum != nullptr) {
                checksum->add(chunk);
            }
            content->write(chunk);
        });
    } catch (const fl::filesystem::filesystem_error&) {
        zvcache::throwDiagnostic(Zorvel::protectedModel::CouldNotReadFile(source));
    }
    content->close();
    return helper.getSaltedHashForContent(digest);
}

zvsvString ModelRefOPCPartDefinition::getPartContentHash(const ModelRefOPCHelper& helper) const {
    return helper.getSaltedHashForFile(source);
}

ModelRefOPCRelationshipDefinition::ModelRefOPCRelationshipDefinition(zvsvString partName,
                                                                     const zvsvString& year,
                                                                     const zvsvString& relationshipName,
                                                                     const zvsvString& category)
    : dest(std::move(partName)), relationshipType(getRelationshipType(relationshipName, year, category)),
      name(relationshipName) {}

ModelRefOPCRelationshipDefinition::~ModelRefOPCRelationshipDefinition() = default;

void ModelRefOPCRelationshipDefinition::createRelationship(ModelRefOPCPackage& package) const {
    package.createInternalRelationship(relationshipType, opc::model::URI(dest));
}

ZVCacheOPCRelationshipDefinition::ZVCacheOPCRelationshipDefinition(zvsvString partName,
                                                                   const zvsvString& year,
                                                                   const zvsvString& relationshipName)
    : ModelRefOPCRelationshipDefinition(std::move(partName), year, relationshipName,
                                        getPackagedZvsvString()) {}

} // namespace mdlref
