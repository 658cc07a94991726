// Where the target of each mode lies. The preparer and the unpacker of a mode must agree on this, so
// both take it from here, and a restore learns from it which other modes' folders it changes.
#pragma once

#include "common/ZVCacheLocalUtils.hpp"

#include <utility>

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

/// Every mode's target.
inline constexpr std::pair<Modes, const Target*> ofModes[] = {
    {Modes::SIM, &sim},
    {Modes::RAPID, &rapid},
    {Modes::ACCEL, &accel},
    {Modes::VARCACHE, &varCache},
    {Modes::CODER, &coder},
    {Modes::CODER_TOP, &coderTop},
    {Modes::VRX_TG, &testGeneration},
    {Modes::VRX_PP, &propertyProving},
    {Modes::VRX_DED, &errorDetection},
    {Modes::ZVWEBVIEW, &webView},
};

} // namespace targets
} // namespace zvcache
