/*
 * Restores the simulation target of a model and then, in one flat pass, those of the sub-models
 * found through its record. unpackOne handles a single model and takes its record out of the
 * registry on the way out, even after a failure. The set of processed models carries over between
 * calls on the same object, so models that share a sub-model restore it once.
 */
#include "engine/unpack/ZVCacheNeverRebuild.hpp"

#include "engine/ModelInstances.hpp"
#include "engine/ScopeGuard.hpp"
#include "engine/unpack/UnpackDriver.hpp"

namespace zvcache {

ZVCacheNeverRebuild::ZVCacheNeverRebuild(bool verbose, fl::ustring topModel)
    : verbose_(verbose), topModel_(std::move(topModel)), compiler_(querySimCompiler()) {}

void ZVCacheNeverRebuild::unpackSIMTarget(const fl::ustring& model) {
    if (alreadyProcessed(model)) {
        return;
    }
    try {
        for (const fl::ustring& subModel : subModelsToUnpack(unpackOne(model, verbose_))) {
            if (!alreadyProcessed(subModel)) {
                unpackOne(subModel, false);
            }
        }
    } catch (...) {
        ModelInstances::Instance().removeAllInstances();
        rethrowAsDiagnostic();
    }
}

ZVCacheInfoRoot ZVCacheNeverRebuild::unpackOne(const fl::ustring& model, bool verbose) {
    ModelInstances& records = ModelInstances::Instance();
    // Runs after the return value has been built, so the caller still gets the record.
    const ScopeGuard dropRecord([&] { records.deleteModelInstanceForMode(model, Modes::SIM); });
    neverRebuildLogger.log(logSeverity, "Unpacking SIM target for ", model, " for Never Rebuild");
    unpackZVCacheSIM(topModel_, model, u"SIM", compiler_, verbose);
    // Reached only on success: a model whose restore threw is not marked, and a later call tries
    // it again.
    processed_.insert(model);
    return records.getInfo(model, Modes::SIM);
}

} // namespace zvcache
