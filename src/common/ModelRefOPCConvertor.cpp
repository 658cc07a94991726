#include "common/ModelRefOPCConvertor.hpp"

namespace mdlref {

zvsvString getStringFieldValue(const vyArray* array, std::size_t index, const std::string& field) {
    return matrix::get_ustring(vyGetField(array, index, field));
}

bool getLogicalFieldValue(const vyArray* array, std::size_t index, const std::string& field) {
    return vyIsLogicalScalarTrue(vyGetField(array, index, field));
}

std::vector<std::unique_ptr<ModelRefOPCPartDefinition>>
ModelRefOPCConvertor::convertParts(const vyArray* array) {
    std::vector<std::unique_ptr<ModelRefOPCPartDefinition>> definitions;
    for (std::size_t index = 0; index < vyGetNumberOfElements(array); ++index) {
        const auto text = [&](const char* field) { return getStringFieldValue(array, index, field); };
        PartDataStore data{text("source"), text("dest"), text("type"), text("purpose"), {}};
        const vyArray* properties = vyGetField(array, index, "properties");
        for (std::size_t i = 0; i < vyGetNumberOfElements(properties); ++i) {
            data.properties.push_back(getStringFieldValue(properties, i, "key") + u'=' +
                                      getStringFieldValue(properties, i, "value"));
        }
        storeAdditionalPartFields(array, index, data);
        definitions.push_back(makePartDefinition(data));
    }
    return definitions;
}

std::vector<std::unique_ptr<ModelRefOPCRelationshipDefinition>>
ModelRefOPCConvertor::convertRelationships(const vyArray* array) {
    std::vector<std::unique_ptr<ModelRefOPCRelationshipDefinition>> definitions;
    for (std::size_t index = 0; index < vyGetNumberOfElements(array); ++index) {
        const auto text = [&](const char* field) { return getStringFieldValue(array, index, field); };
        RelationshipDataStore data{text("dest"), text("year"), text("name"), false, {}};
        storeAdditionalRelationshipFields(array, index, data);
        definitions.push_back(makeRelationshipDefinition(data));
    }
    return definitions;
}

} // namespace mdlref
