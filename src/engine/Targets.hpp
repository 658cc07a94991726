// Where the target of each mode lies. The preparer and the unpacker of a mode must agree on this, so
// both take it from here.
#pragma once

#include "common/ZVCacheLocalUtils.hpp"

namespace zvcache {

struct Target {
    Locator* anchorDir;  // the build folder, which holds the info file
    Locator* targetFile; // the file whose checksum stands for the target; may need the record's `anchorDir`
};

namespace targets {

inline constexpr Target sim{getSimModelDir, getBuildInfoFile};
inline constexpr Target rapid{getRapidModelDir, queryRapidExecutableName};
inline constexpr Target accel{getAccelModelDir, [](const ZVCacheInfoRoot& record) {
                                  return record->getIsVMTarget() ? getAccelVMBitcodeFile(record)
                                                                 : getVexFileName(record);
                              }};
inline constexpr Target varCache{getVarCacheModelDir, getVarCacheChecksumFile};
inline constexpr Target coder{getModelReferenceCodeDir, [](const ZVCacheInfoRoot& record) {
                                  return queryCoderBuildInfoFile(record, u"QCG");
                              }};
inline constexpr Target coderTop{
    getModelCodeDir, [](const ZVCacheInfoRoot& record) { return queryCoderBuildInfoFile(record, u"NONE"); }};
inline constexpr Target verification{getVRXModelDir, getModelRepresentationMarkerFile};
inline constexpr Target webView{getZVWebViewModelDir, getZVWebViewChecksumFile};

} // namespace targets
} // namespace zvcache
