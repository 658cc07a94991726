// Each packs the record that the unpack before the build has left, with all others of its purpose.
#include "engine/ModelInstances.hpp"
#include "engine/pack/PackDriver.hpp"
#include "host/gateways/Frame.hpp"
#include "host/gateways/Gateways.hpp"

namespace zvcache {

using namespace gateway;
using enum CachePurpose;

// Both steps run inside deletingRecordsOnFailure, so an exception from either passes through it.
void varx_packZVCacheSIM(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    serve({nlhs, plhs, nrhs, prhs}, [](Model model, bool built, const vyArray* furtherModes) {
        deletingRecordsOnFailure(model, [&] {
            // `furtherModes` arrives as the raw host array, unchecked by the frame. This runs
            // before beginPack, so if it throws, no pack has begun.
            prepareSerializedModels(furtherModes, model);
            prepareAndPack(u"SimPreparer", beginPack(model, Modes::SIM, built), SIMULATION);
        });
    });
}

// Takes no further modes, so a third input is refused by the count check.
void varx_packZVCacheAccel(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    serve({nlhs, plhs, nrhs, prhs}, [](Model model, bool built) {
        deletingRecordsOnFailure(model, [&] {
            prepareAndPack(u"AccelPreparer", beginPack(model, Modes::ACCEL, built), SIMULATION);
        });
    });
}

void varx_packZVCacheRapidAccel(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    serve({nlhs, plhs, nrhs, prhs}, [](Model model, bool upToDate, bool verbose, Texts objectExtensions) {
        deletingRecordsOnFailure(model, [&] {
            // The last argument is the opposite of the input: beginPack takes whether the model
            // was built, while the script says whether it was up to date. An `upToDate` of true is
            // thus passed as false.
            const ZVCacheInfoRoot record = beginPack(model, Modes::RAPID, !upToDate);
            record->setVerbosity(verbose);
            // The extensions have to be on the record before prepareAndPack receives it. The input
            // may be one text, a list of them or an empty list.
            record->getObjFileExtensionMutable().assign(objectExtensions);
            prepareAndPack(u"RapidPreparer", record, SIMULATION);
        });
    });
}

// Works as the SIM pack does, further modes first, but packs under the code generation purpose and
// also records the object file extensions.
void varx_packZVCacheCoder(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    serve({nlhs, plhs, nrhs, prhs},
          [](Model model, bool built, const vyArray* furtherModes, Texts objectExtensions) {
              deletingRecordsOnFailure(model, [&] {
                  prepareSerializedModels(furtherModes, model);
                  const ZVCacheInfoRoot record = beginPack(model, Modes::CODER, built);
                  record->getObjFileExtensionMutable().assign(objectExtensions);
                  prepareAndPack(u"CoderPreparer", record, CODE_GENERATION);
              });
          });
}

// Has no further modes to prepare; the purpose is code generation, as for CODER.
void varx_packZVCacheCoderTop(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    serve({nlhs, plhs, nrhs, prhs}, [](Model model, bool built, Texts objectExtensions) {
        deletingRecordsOnFailure(model, [&] {
            const ZVCacheInfoRoot record = beginPack(model, Modes::CODER_TOP, built);
            record->getObjFileExtensionMutable().assign(objectExtensions);
            prepareAndPack(u"CoderTopPreparer", record, CODE_GENERATION);
        });
    });
}

// The frame accepts any mode that has a literal; verificationKeyPrefix then refuses those that are
// not for verification. C++ leaves open which argument of prepareAndPack is evaluated first, so
// beginPack may already have run when the mode is refused. Either way prepareAndPack is not
// entered, and the exception passes through deletingRecordsOnFailure.
void varx_packZVCacheVRX(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    serve({nlhs, plhs, nrhs, prhs}, [](Model model, Modes mode, bool built) {
        deletingRecordsOnFailure(model, [&] {
            prepareAndPack(verificationKeyPrefix(mode) + u"Preparer", beginPack(model, mode, built),
                           SIMULATION);
        });
    });
}

// The mode is fixed here, so the script gives only the model and whether it was built.
void varx_packZVCacheZVWebView(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    serve({nlhs, plhs, nrhs, prhs}, [](Model model, bool built) {
        deletingRecordsOnFailure(model, [&] {
            prepareAndPack(u"ZVWebViewPreparer", beginPack(model, Modes::ZVWEBVIEW, built), SIMULATION);
        });
    });
}

} // namespace zvcache
