// Where the target of each mode lies. The preparer and the unpacker of a mode must agree on this, so
// both take it from here.
#pragma once

#include "common/ZVCacheLocalUtils.hpp"

namespace zvcache {

struct Target {
    Locator* anchorDir;  // the build folder, which holds the info file
    Locator* targetFile; // the file whose checksum stands for the target; may need the record's `anchorDir`
};

/// A target that is one folder, packed as one relationship.
struct FolderTarget : Target {
    const char16_t* relationshipKey;
};

namespace targets {

inline constexpr Target sim{getSimModelDir, getBuildInfoFile};
inline constexpr Target rapid{getRapidModelDir, queryRapidExecutableName};
inline constexpr Target accel{getAccelModelDir, [](const ZVCacheInfoRoot& record) {
                                  return record->getIsVMTarget() ? getAccelVMBitcodeFile(record)
                                                                 : getVexFileName(record);
                              }};
inline constexpr Target coder{getModelReferenceCodeDir, [](const ZVCacheInfoRoot& record) {
                                  return queryCoderBuildInfoFile(record, u"QCG");
                              }};
inline constexpr Target coderTop{
    getModelCodeDir, [](const ZVCacheInfoRoot& record) { return queryCoderBuildInfoFile(record, u"NONE"); }};

inline constexpr Target verification{getVRXModelDir, getModelRepresentationMarkerFile};
inline constexpr FolderTarget errorDetection{verification, u"ZVCacheRelationshipVRX_DED"};
inline constexpr FolderTarget propertyProving{verification, u"ZVCacheRelationshipVRX_PP"};
inline constexpr FolderTarget testGeneration{verification, u"ZVCacheRelationshipVRX_TG"};
inline constexpr FolderTarget webView{{getZVWebViewModelDir, getZVWebViewChecksumFile},
                                      u"ZVCacheRelationshipZVWebView"};
inline constexpr FolderTarget varCache{{getVarCacheModelDir, getVarCacheChecksumFile},
                                       u"ZVCacheRelationshipVarCache"};

} // namespace targets
} // namespace zvcache
