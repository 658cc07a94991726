// The work records of the process, by model and mode. An unpack leaves its record here, and the pack
// that follows the build decides from it. Records leave by explicit deletion only.
#pragma once

#include "common/HostCall.hpp"
#include "model/Elements.hpp"

#include <unordered_map>

namespace zvcache {

class ModelInstances {
public:
    /// Each record lives in a framework model of its own, which its handle keeps alive.
    using InfoMap = std::map<unsigned char, ZVCacheInfoRoot>;

    static ModelInstances& Instance();

    bool isEmpty() const { return records_.empty(); }
    bool hasModelInstance(const fl::ustring& model) const { return records_.contains(model); }
    bool hasInfo(const fl::ustring& model, Modes mode) const;
    static unsigned char getModeAsUChar(Modes mode) { return static_cast<unsigned char>(mode); }

    /// Creates the record when there is none. The handle stays good after the registry has dropped it.
    ZVCacheInfoRoot getInfo(const fl::ustring& model, Modes mode);

    /// A copy, which is empty for an unknown model.
    InfoMap getInfoMap(const fl::ustring& model) const;

    /// Both raise "noWorkRecord" when there is none.
    qx::zero::Model getModel(const fl::ustring& model, Modes mode) const;
    fl::ustring serializeModel(const fl::ustring& model, Modes mode) const;

    /// The old record is gone whatever the text holds. A text without a record leaves none.
    void deserializeModel(const fl::ustring& model, Modes mode, const fl::ustring& xml);

    void deleteModelInstance(const fl::ustring& model) { records_.erase(model); }
    void deleteModelInstance(const fl::ustring& model, CachePurpose purpose);
    void deleteModelInstanceForMode(const fl::ustring& model, Modes mode);
    void removeAllInstances() { records_.clear(); }

private:
    ModelInstances() = default;

    void deleteWhere(const fl::ustring& model,
                     const std::function<bool(const InfoMap::value_type&)>& matches);

    std::unordered_map<fl::ustring, InfoMap> records_; // no map in it is empty
};

/// Runs a pack or an unpack of the model. A failure deletes all of the model's records, so that no later
/// pack decides from a half-filled one, and is raised as a host diagnostic.
template <class Action>
void deletingRecordsOnFailure(const fl::ustring& model, Action action) {
    try {
        action();
    } catch (...) {
        ModelInstances::Instance().deleteModelInstance(model);
        rethrowAsDiagnostic();
    }
}

} // namespace zvcache
