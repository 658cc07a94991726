// Looking into the registry and into packages. A failure here deletes no work record.
#include "classes/Marshalers.hpp"
#include "common/ZVCacheLocalUtils.hpp"
#include "engine/EntryPoints.hpp"
#include "engine/ModelInstances.hpp"
#include "engine/PackageCheck.hpp"
#include "engine/Reader.hpp"
#include "engine/pack/PackDriver.hpp"
#include "engine/unpack/SharedUtilsTracker.hpp"
#include "host/gateways/Frame.hpp"
#include "host/gateways/Gateways.hpp"

namespace zvcache {
namespace {

using namespace gateway;
using FrameworkModel = qx::zero::Model;
using qx::zero::mi::toHostObject;

// The same single registry that the unpack gateways fill, so a change made here is seen by a later
// pack.
ModelInstances& records() {
    return ModelInstances::Instance();
}

// Both host objects are made before the call returns, so the element may be a temporary of the
// caller.
std::pair<vyArray, vyArray> withItsModel(const qx::zero::ModelElement& element) {
    return {toHostObject(element), toHostObject(element->getModel())};
}

} // namespace

// The lambda returns nothing, so the frame allows no output, and a script that asks for one gets
// the host's count error.
void varx_removeAllZVCacheModelInfo(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    serve({nlhs, plhs, nrhs, prhs}, [] { records().removeAllInstances(); });
}

void varx_deleteZVCacheModelInfo(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    serve({nlhs, plhs, nrhs, prhs}, [](Model model) { records().deleteModelInstance(model); });
}

void varx_isEmptyZVCacheModelInfo(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    serve({nlhs, plhs, nrhs, prhs}, [] { return records().isEmpty(); });
}

void varx_hasZVCacheModelInfo(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    // Both inputs are converted first: an unknown mode is an error here, not a false.
    serve({nlhs, plhs, nrhs, prhs}, [](Model model, Modes mode) { return records().hasInfo(model, mode); });
}

void varx_getZVCacheModelInfo(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    serve({nlhs, plhs, nrhs, prhs},
          [](Model model, Modes mode) { return toHostObject(records().getInfo(model, mode)); });
}

void varx_getZVCacheSerializedModel(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    serve({nlhs, plhs, nrhs, prhs},
          [](Model model, Modes mode) { return records().serializeModel(model, mode); });
}

void varx_testModifyZVCacheModelInfo(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    serve({nlhs, plhs, nrhs, prhs}, [](Model model, Modes mode) {
        // Puts a fixed folder on the record that getInfo returns. There is no output, so a test
        // has to query the record to see the effect.
        records().getInfo(model, mode)->setCacheFolder(u"a/path/to/cache/folder");
    });
}

void varx_getZVCacheExtension(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    serve({nlhs, plhs, nrhs, prhs}, [] { return getZVCacheExtension(); });
}

void varx_constructZVCacheFileName(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    serve({nlhs, plhs, nrhs, prhs}, [](Model model) { return constructZVCacheFileName(model); });
}

void varx_getZVCacheRelease(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    serve({nlhs, plhs, nrhs, prhs}, [] { return getCurrentRelease(); });
}

void varx_getZVCachePlatform(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    // Without an input, the frame passes a null value, which becomes false. An input that is given
    // must still be a logical.
    serve({nlhs, plhs, nrhs, prhs},
          [](OptionalFlag independent) { return getPlatformString(independent.value); });
}

void varx_updateZVCacheRelease(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    // Both inputs are plain texts; the file may be a path and is not tested as a model name.
    serve({nlhs, plhs, nrhs, prhs}, [](Text file, Text release) { updateZVCacheRelease(file, release); });
}

void varx_supportsZVCacheMode(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    serve({nlhs, plhs, nrhs, prhs}, [](Model model, Modes mode, Text file, Text release, Text platform) {
        // The record is built in a fresh framework model from the inputs alone instead of being
        // fetched from the registry, so the question can be asked about a package that has not
        // been unpacked.
        const auto record = ZVCacheInfoRoot::create(FrameworkModel::create());
        record->setModelName(model);
        record->setMode(mode);
        record->setPkgFile(file);
        record->setRelease(release);
        record->setPlatform(platform);
        // The mode goes in twice, as an argument and on the record, and the two must agree.
        return supportsZVCacheMode(mode, record);
    });
}

void varx_isZVCacheAvailable(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    serve({nlhs, plhs, nrhs, prhs}, [](Model model, Text folder) {
        const auto file = isZVCacheAvailable(model, folder);
        // A file that is found gives true and its name; none gives false and an empty text. With
        // one output asked for, only the flag is set.
        return std::pair(file.has_value(), file.value_or(u""));
    });
}

void varx_checkZVCacheFileRenamed(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    serve({nlhs, plhs, nrhs, prhs}, [](Text file, Model model) {
        // findRenaming returns its complaint as a value, and only this gateway raises it. Without
        // a complaint the call ends silently.
        if (const auto complaint = findRenaming(file, model)) {
            throwDiagnostic(*complaint);
        }
    });
}

// Clears the tracker alone; the records in the registry stay.
void varx_clearZVCacheSUTracker(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    serve({nlhs, plhs, nrhs, prhs}, [] { sharedUtilsTracker().clear(); });
}

void varx_getZVCacheMasterInformation(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    // A call with fewer than two outputs is refused before the file is opened. The name given here
    // appears in that message, whereas an error in the input count uses the gateway's own name.
    serveBothOutputs({nlhs, plhs, nrhs, prhs}, u"_getZVCacheMasterInformation", [](Text file) {
        // The information is read into a model created for this call, and that model is the second
        // output.
        return withItsModel(Reader(file).readMasterInformation(FrameworkModel::create(), false, file));
    });
}

void varx_getZVCacheExtraInformation(int nlhs, vyArray** plhs, int nrhs, const vyArray** prhs) {
    // Follows the same path as the master information, with the release and platform passed on to
    // the reader as well.
    serveBothOutputs({nlhs, plhs, nrhs, prhs}, u"_getZVCacheExtraInformation",
                     [](Text file, Text release, Text platform) {
                         return withItsModel(Reader(file).readExtraInformation(FrameworkModel::create(),
                                                                               release, platform, file));
                     });
}

} // namespace zvcache
