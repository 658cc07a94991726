// Each leaves the record of its mode in the registry, for the pack that follows the build.
#include "engine/EntryPoints.hpp"
#include "engine/ModelInstances.hpp"
#include "engine/unpack/UnpackDriver.hpp"
#include "engine/unpack/ZVCacheNeverRebuild.hpp"
#include "host/gateways/Frame.hpp"
#include "host/gateways/Gateways.hpp"

namespace zvcache {
namespace {

using namespace gateway;

// The Text members are references to the strings that the frame has converted. A request must
// therefore not outlive the gateway call that made it.
struct CodeRequest {
    bool verbose;
    Text systemTargetFile;
    Text targetSuffix;
    bool genCodeOnly;
    Text folderConfig;
    Text compiler;
};

// Begins the record and fills in the settings for code generation, but does not unpack. The caller
// passes the result to an unpacker, which then finds all settings in place.
ZVCacheInfoRoot beginCodeUnpack(Text model, Modes mode, Text topModel, const CodeRequest& request) {
    ZVCacheInfoRoot record = beginUnpack(model, mode, topModel);
    record->setVerbosity(request.verbose);
    record->setOpcPurpose(CachePurpose::CODE_GENERATION);
    record->setSTFName(request.systemTargetFile);
    record->setTargetSuffix(request.targetSuffix);
    record->setIsGenCodeOnly(request.genCodeOnly);
    record->setFolderConfig(request.folderConfig);
    record->setCompiler(request.compiler);
    return record;
}

/// A failure only means that the host has to make the file itself.
bool unpackRunTimeParameters(Text model) {
    try {
        // Empties the whole registry, so the records of other models go too. It has to come before
        // beginUnpack, or the new record would be lost with them.
        ModelInstances::Instance().removeAllInstances();
        const ZVCacheInfoRoot record = beginUnpack(model, Modes::RAPID, model);
        record->setCacheFolder(queryCacheFolder());
        getUnpacker(u"RapidUnpacker")
            .unpackRelationship(record, u"ZVCacheRelationshipRapidRTP", getRapidModelDir(record));
        // The answer is what the record says afterwards, so it can be false even though nothing
        // was thrown.
        return record->getUnpacked();
    } catch (const std::exception&) {
        // Drops the record that the failed attempt may have left, so that a later pack does not
        // pick it up.
        ModelInstances::Instance().deleteModelInstance(model);
        return false;
    }
}

} // namespace

void varx_unpackZVCacheSIM(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    serve({nlhs, plhs, nrhs, prhs},
          [](Text topModel, Model model, bool verbose, Text targetKind, Text compiler) {
              // The order differs from that of the script, where `verbose` comes third. The texts
              // all have one type, so the compiler would not notice if two were swapped.
              unpackZVCacheSIM(topModel, model, targetKind, compiler, verbose);
              return std::optional<bool>(); // one output may be asked for, but none is ever set
          });
}

void varx_unpackZVCacheSIMSubModels(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    serve({nlhs, plhs, nrhs, prhs}, [](Text topModel, bool verbose, Models models) {
        neverRebuildLogger.log(logSeverity, "Start never rebuild unpack of SIM target from builtin");
        // One run serves the whole list, so all models share its verbosity and top model.
        ZVCacheNeverRebuild run(verbose, topModel);
        // The frame has checked every name before the first model is unpacked. The models are
        // taken in the order given, and an exception from one leaves those after it undone.
        for (Text model : models.texts) {
            run.unpackSIMTarget(model);
        }
    });
}

void varx_unpackZVCacheVarCache(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    serve({nlhs, plhs, nrhs, prhs}, [](Model model) { unpackVarCache(model); });
}

void varx_unpackZVCacheAccel(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    serve({nlhs, plhs, nrhs, prhs}, [](Model model) {
        deletingRecordsOnFailure(model, [&] {
            // Must precede beginUnpack, which is evaluated on the next line; the other way round,
            // the fresh record would be removed. The model serves as its own top model.
            ModelInstances::Instance().removeAllInstances();
            getUnpacker(u"AccelUnpacker").unpack(beginUnpack(model, Modes::ACCEL, model));
        });
    });
}

void varx_unpackZVCacheRapidAccel(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    serve({nlhs, plhs, nrhs, prhs},
          [](Model model) { deletingRecordsOnFailure(model, [&] { unpackRapid(model); }); });
}

void varx_unpackZVCacheRapidAccelRTP(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    // The model name is read before the lambda runs, so a bad name is still raised, unlike a
    // failure to unpack.
    serve({nlhs, plhs, nrhs, prhs}, [nlhs](Model model) {
        const bool unpacked = unpackRunTimeParameters(model);
        // A plain bool would be set for an output count of 0 as well. The empty optional leaves
        // the output unset unless the script asked for it.
        return nlhs == 1 ? std::optional(unpacked) : std::nullopt;
    });
}

void varx_unpackZVCacheCoder(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    serve({nlhs, plhs, nrhs, prhs},
          [](Text topModel, Model model, bool verbose, Text targetKind, Text systemTargetFile,
             Text targetSuffix, bool genCodeOnly, Text folderConfig, Text compiler) {
              // Keeps references to this lambda's parameters, which is sound because
              // deletingRecordsOnFailure is called while they are alive.
              const CodeRequest request{verbose,     systemTargetFile, targetSuffix,
                                        genCodeOnly, folderConfig,     compiler};
              deletingRecordsOnFailure(model, [&] {
                  // The record is begun for every target kind, so there is one for the later pack
                  // even when nothing is unpacked below.
                  const ZVCacheInfoRoot record = beginCodeUnpack(model, Modes::CODER, topModel, request);
                  // Unpacks only for the kind "QCG" and while the top model is not being
                  // protected. Otherwise the call ends here without an error.
                  if (targetKind == u"QCG" && !isBeingProtected(topModel)) {
                      getUnpacker(u"CoderUnpacker").unpack(record);
                  }
              });
          });
}

void varx_unpackZVCacheCoderTop(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    serve({nlhs, plhs, nrhs, prhs}, [](Model model, bool verbose, Text systemTargetFile, Text targetSuffix,
                                       bool genCodeOnly, Text folderConfig, Text compiler) {
        const CodeRequest request{verbose,     systemTargetFile, targetSuffix,
                                  genCodeOnly, folderConfig,     compiler};
        deletingRecordsOnFailure(model, [&] {
            // The model is its own top model, and it is unpacked without any test of a target
            // kind.
            getUnpacker(u"CoderTopUnpacker").unpack(beginCodeUnpack(model, Modes::CODER_TOP, model, request));
        });
    });
}

void varx_unpackZVCacheVRX(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    serve({nlhs, plhs, nrhs, prhs}, [](Model model, Modes mode) {
        deletingRecordsOnFailure(model, [&] {
            const ZVCacheInfoRoot record = beginUnpack(model, mode, model, platformIndependent);
            record->setCacheFolder(queryCacheFolder());
            // A mode such as SIM is refused only here, after its record has been begun, which is
            // why this line too belongs inside deletingRecordsOnFailure.
            getUnpacker(verificationKeyPrefix(mode) + u"Unpacker").unpack(record);
        });
    });
}

void varx_unpackZVCacheZVWebView(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    serve({nlhs, plhs, nrhs, prhs}, [](Model model) {
        deletingRecordsOnFailure(model, [&] {
            // Begun as platform independent, like the verification modes, but without setting a
            // cache folder.
            getUnpacker(u"ZVWebViewUnpacker")
                .unpack(beginUnpack(model, Modes::ZVWEBVIEW, model, platformIndependent));
        });
    });
}

} // namespace zvcache
