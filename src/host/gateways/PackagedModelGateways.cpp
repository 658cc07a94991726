// For the host's tools for packaged models.
#include "common/HostQueries.hpp"
#include "common/PackageFile.hpp"
#include "engine/Reader.hpp"
#include "host/gateways/Frame.hpp"
#include "host/gateways/Gateways.hpp"

namespace mdlref {

using namespace zvcache::gateway;
using zvcache::Reader;

// Only an error in the counts is returned. An input that is not a text, or a failure while reading
// the package, leaves as an exception.
const zvsvDiagnosticImpl* varx_get_packaged_model_extra_information(int nlhs, vyArray** plhs, int nrhs,
                                                                    vyArray** prhs) {
    return serveChecked({nlhs, plhs, nrhs, prhs}, [](Text file, Text release, Text platform) {
        return Reader(file).getHostExtraInformation(release, platform);
    });
}

const zvsvDiagnosticImpl* varx_get_packaged_model_master_information(int nlhs, vyArray** plhs, int nrhs,
                                                                     vyArray** prhs) {
    return serveChecked({nlhs, plhs, nrhs, prhs},
                        [](Text file) { return Reader(file).getHostMasterInformation(); });
}

const zvsvDiagnosticImpl* varx_verify_packaged_model_read_permissions(int nlhs, vyArray** plhs, int nrhs,
                                                                      vyArray** prhs) {
    // The file is taken as any text, since the rules for model names would refuse a path with a
    // slash.
    return serveChecked({nlhs, plhs, nrhs, prhs}, [](Text file) { return isReadable(file); });
}

// The first output is the verdict and the second the stored release, which is set only when two
// outputs are asked for.
const zvsvDiagnosticImpl* varx_isZVXCCompatible(int nlhs, vyArray** plhs, int nrhs, vyArray** prhs) {
    return serveChecked({nlhs, plhs, nrhs, prhs}, [](Text file) {
        // A ZIP file of another kind stores no release, which would sort before every one.
        const zvsvString stored = Reader(file).getZVCacheRelease();
        // Releases are compared as strings. Equal ones compare as 0 and so count as compatible; a
        // stored release that sorts after the current one gives false.
        return std::pair(zvsvStrcmp(zvcache::getCurrentRelease(), stored) >= 0, stored);
    });
}

} // namespace mdlref
