/*
 * Keeps the work records of the running process in one shared table, by model name and then by
 * mode. getInfo creates a record on first use, while getModel and serializeModel demand one that
 * exists. Records can also leave as XML and come back through deserializeModel. The two delete
 * methods differ only in the test they pass to deleteWhere.
 */
#include "engine/ModelInstances.hpp"

#include "engine/HostServices.hpp"
#include "engine/Messages.hpp"
#include "modelling/Xml.hpp"

namespace zvcache {

namespace io = qx::zero::io;

ModelInstances& ModelInstances::Instance() {
    // Built on the first call, and the language makes that initialisation happen once even when
    // threads race for it.
    static ModelInstances instance;
    return instance;
}

bool ModelInstances::hasInfo(const fl::ustring& model, Modes mode) const {
    // The model is tested first because at() throws for a missing key.
    return hasModelInstance(model) && records_.at(model).contains(getModeAsUChar(mode));
}

ZVCacheInfoRoot ModelInstances::getInfo(const fl::ustring& model, Modes mode) {
    // Name and mode are set before the record is stored, so a new record already agrees with the
    // keys it is found under.
    if (!hasInfo(model, mode)) {
        const auto record = ZVCacheInfoRoot::create(qx::zero::Model::create());
        record->setModelName(model);
        record->setMode(mode);
        records_[model].emplace(getModeAsUChar(mode), record);
    }
    return records_.at(model).at(getModeAsUChar(mode));
}

ModelInstances::InfoMap ModelInstances::getInfoMap(const fl::ustring& model) const {
    // The map is returned by value, so a caller can go through it while records are added to or
    // deleted from the table.
    return hasModelInstance(model) ? records_.at(model) : InfoMap();
}

qx::zero::Model ModelInstances::getModel(const fl::ustring& model, Modes mode) const {
    if (!hasInfo(model, mode)) {
        foundation::core::except::raise(Zorvel::cache::noWorkRecord(model, describeMode(mode)));
    }
    return records_.at(model).at(getModeAsUChar(mode))->getModel();
}

fl::ustring ModelInstances::serializeModel(const fl::ustring& model, Modes mode) const {
    fl::ustring xml;
    io::XmlSerializer().serialize(getModel(model, mode), io::SerializationOutput::forUTF16String(xml));
    return xml;
}

void ModelInstances::deserializeModel(const fl::ustring& model, Modes mode, const fl::ustring& xml) {
    // emplace leaves an existing entry alone, so the old record has to go first. It is gone even
    // if the parsing then fails.
    deleteModelInstanceForMode(model, mode);
    io::XmlParser parser;
    parser.setTargetModel(qx::zero::Model::create());
    parser.setShouldRemapUuids(true);
    for (const qx::zero::ModelElement& element : parser.parseString(xml)) {
        // The first work record in the text wins and is filed under the mode that was passed in.
        // Text without one leaves the model with no record for that mode.
        if (const auto record = elementCast<ZVCacheInfoRoot>(element)) {
            records_[model].emplace(getModeAsUChar(mode), record);
            return;
        }
    }
}

void ModelInstances::deleteModelInstance(const fl::ustring& model, CachePurpose purpose) {
    // One purpose may cover several modes, so this can remove more than one record.
    deleteWhere(model, [purpose](const auto& entry) { return entry.second->getOpcPurpose() == purpose; });
}

void ModelInstances::deleteModelInstanceForMode(const fl::ustring& model, Modes mode) {
    deleteWhere(model, [mode](const auto& entry) { return entry.first == getModeAsUChar(mode); });
}

void ModelInstances::deleteWhere(const fl::ustring& model,
                                 const std::function<bool(const InfoMap::value_type&)>& matches) {
    if (const auto found = records_.find(model); found != records_.end()) {
        std::erase_if(found->second, matches);
        // A model whose last record has gone loses its own entry too, so no empty map stays
        // behind.
        if (found->second.empty()) {
            records_.erase(found);
        }
    }
}

} // namespace zvcache
