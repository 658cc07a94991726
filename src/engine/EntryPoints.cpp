/*
 * Wraps the packing and unpacking of accelerator, variable-cache and rapid-accelerator targets for
 * the modelling engine. A model's name is checked before any work, and whatever makes work records
 * runs inside deletingRecordsOnFailure. A record is begun, filled in by its setters where needed,
 * and only then handed to an unpacker or a preparer. The accelerator pair shares runAccelPhase,
 * which turns exceptions into a returned diagnostic, while the others let them through.
 */
#include "engine/EntryPoints.hpp"

#include "engine/HostServices.hpp"
#include "engine/Messages.hpp"
#include "engine/ModelInstances.hpp"
#include "engine/ScopeGuard.hpp"
#include "engine/pack/PackDriver.hpp"
#include "engine/pack/Preparer.hpp"
#include "engine/unpack/UnpackDriver.hpp"

namespace zvcache {
namespace {

/// Before anything is written below a folder that the model's name would not name.
void requireModelName(const char* entryPoint, const fl::ustring& model) {
    if (!canNameAFile(model)) {
        // The message names the caller and the argument's position, for example
        // engine.packVarCache and 1.
        throwDiagnostic(Zorvel::cache::invalidModelName(std::string("engine.") + entryPoint, 1, model));
    }
}

// Takes the entry point's name as an argument, because __func__ in here would give this function's
// own. The name check sits inside the try, so a bad name comes back as a diagnostic like other
// failures of the work.
zvsvDiagnostic runAccelPhase(const char* entryPoint, const ZVRootBD& diagram, const char* phase,
                             const std::function<void(const fl::ustring& model)>& work) {
    if (diagram.isModelReferenceTarget()) {
        return nullptr;
    }
    constexpr const char* category = "Zorvel Compile";
    CollectCompileStats(category, diagram, phase, true);
    // Closes the phase on success and on failure, so that the two statistics calls stay paired.
    const ScopeGuard endPhase([&] { CollectCompileStats(category, diagram, phase, false); });

    const fl::ustring model = diagram.getName();
    try {
        requireModelName(entryPoint, model);
        deletingRecordsOnFailure(model, [&] { work(model); });
        return nullptr;
    } catch (...) {
        return zvsvCreateDiagnosticFromCatchClause();
    }
}

} // namespace

std::optional<fl::ustring> isZVCacheAvailable(const fl::ustring& model, const fl::ustring& folder) {
    requireModelName(__func__, model);
    return findZVCacheFile(model, folder);
}

zvsvDiagnostic unpackAccel(const ZVRootBD& diagram) {
    return runAccelPhase(__func__, diagram, "Accel Unpack Zorvel Cache", [](const fl::ustring& model) {
        getUnpacker(u"AccelUnpacker").unpack(beginUnpack(model, Modes::ACCEL, model));
    });
}

zvsvDiagnostic packAccel(const ZVRootBD& diagram, bool verbose, bool isVMTarget, bool wasUpToDate) {
    return runAccelPhase(__func__, diagram, "Accel Pack Zorvel Cache", [&](const fl::ustring& model) {
        // A target that was up to date was not built, hence the negation.
        const ZVCacheInfoRoot record = beginPack(model, Modes::ACCEL, !wasUpToDate);
        record->setIsVMTarget(isVMTarget);
        record->setVerbosity(verbose);
        prepareAndPack(u"AccelPreparer", record, CachePurpose::SIMULATION);
    });
}

void unpackVarCache(const fl::ustring& model) {
    requireModelName(__func__, model);
    deletingRecordsOnFailure(model, [&] {
        getUnpacker(u"VarCacheUnpacker")
            .unpack(beginUnpack(model, Modes::VARCACHE, model, platformIndependent));
    });
}

void packVarCache(const fl::ustring& model, bool wasTargetBuilt, bool prepareOnly, CachePurpose purpose) {
    requireModelName(__func__, model);
    deletingRecordsOnFailure(model, [&] {
        // An earlier variable-cache record must not carry over into this pack; the model's records
        // for other modes stay.
        ModelInstances::Instance().deleteModelInstanceForMode(model, Modes::VARCACHE);
        const ZVCacheInfoRoot record = beginPack(model, Modes::VARCACHE, wasTargetBuilt);
        record->setRelease(getCurrentRelease());
        record->setPlatform(getPlatformString(true));
        record->setCacheFolder(queryCacheFolder());
        record->setOpcPurpose(purpose);

        // No unpack has gone before, so the reason is made up: one that asks for a pack only without a
        // package.
        const bool lacksPackage =
            !wasTargetBuilt && !prepareOnly && !isZVCacheAvailable(model, queryCacheFolder());
        // With wasTargetBuilt and prepareOnly both false and no package in the folder, the reason
        // is UNPACK_SKIP_MISSING_OPC. If either is true, the folder is not even searched and the
        // mismatch is recorded.
        record->setUnpackReason(lacksPackage ? UnpackReason::UNPACK_SKIP_MISSING_OPC
                                             : UnpackReason::UNPACKED_TARGET_CHECKSUM_MISMATCH);
        if (isParallelBuildInProgress()) {
            // Leaving here counts as success, so the record filled in above is not deleted.
            return;
        }
        getPreparer(u"VarCachePreparer").prepare(record);
        if (!prepareOnly) {
            createZVCache(CachePurpose::SIMULATION, model, getCacheFolder(record), Modes::VARCACHE);
        }
    });
}

void unpackRapidAcceleratorUpToDateCheckOff(const fl::ustring& model) {
    requireModelName(__func__, model);
    ModelInstances& records = ModelInstances::Instance();
    // Set up before the work, so it runs however the work ends. deletingRecordsOnFailure is given
    // only the top model, but the loop below begins records for sub-models too.
    const ScopeGuard leaveNoRecord([&] { records.removeAllInstances(); });
    deletingRecordsOnFailure(model, [&] {
        // The rapid target has to come first: its record yields the sub-models and the compiler,
        // which each simulation record is given before its own unpack.
        const ZVCacheInfoRoot rapid = unpackRapid(model);
        for (const fl::ustring& subModel : subModelsToUnpack(rapid)) {
            const ZVCacheInfoRoot sim = beginUnpack(subModel, Modes::SIM, model);
            sim->setCompiler(rapid->getCompiler());
            getUnpacker(u"SimUnpacker").unpack(sim);
        }
    });
}

} // namespace zvcache
