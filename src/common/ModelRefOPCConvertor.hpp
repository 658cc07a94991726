// Turns host struct arrays into definitions, for clients that describe a package in the host's language.
#pragma once

#include "common/ModelRefOPCDefinitions.hpp"

namespace mdlref {

/// Raises the host's error when the element has no such field, or no text in it.
zvsvString getStringFieldValue(const vyArray* array, std::size_t index, const std::string& field);
bool getLogicalFieldValue(const vyArray* array, std::size_t index, const std::string& field);

class ModelRefOPCConvertor {
public:
    struct PartDataStore {
        zvsvString source;
        zvsvString dest;
        zvsvString type;
        zvsvString purpose;
        std::vector<zvsvString> properties; // from a struct array with the fields "key" and "value"
    };

    struct RelationshipDataStore {
        zvsvString dest;
        zvsvString year;
        zvsvString name;

        // For subclasses to fill and to read.
        bool additionalFlag = false;
        zvsvString additionalText;
    };

    virtual ~ModelRefOPCConvertor() = default;

    /// One definition for each element, whose fields are named like the members of the stores.
    std::vector<std::unique_ptr<ModelRefOPCPartDefinition>> convertParts(const vyArray* array);
    std::vector<std::unique_ptr<ModelRefOPCRelationshipDefinition>>
    convertRelationships(const vyArray* array);

protected:
    virtual void storeAdditionalPartFields(const vyArray* /*array*/, std::size_t /*index*/, PartDataStore&) {}
    virtual void storeAdditionalRelationshipFields(const vyArray* /*array*/, std::size_t /*index*/,
                                                   RelationshipDataStore&) {}

    virtual std::unique_ptr<ModelRefOPCPartDefinition> makePartDefinition(const PartDataStore& data) = 0;
    virtual std::unique_ptr<ModelRefOPCRelationshipDefinition>
    makeRelationshipDefinition(const RelationshipDataStore& data) = 0;
};

} // namespace mdlref
