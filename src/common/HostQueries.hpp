// What only the host knows: its folders, its compiler and the names that it gives to build files.
// A host error is raised, and an answer that is not text counts as empty.
#pragma once

#include "model/Elements.hpp"

namespace zvcache {

fl::ustring getCurrentRelease();

fl::ustring queryCacheFolder();
fl::ustring queryCodeGenFolder();
fl::ustring queryZvprjVersion();
fl::ustring querySimCompiler();
fl::ustring queryZvprojMarkerFile(const ZVCacheInfoRoot& record);

/// Needs the record's `anchorDir`.
fl::ustring queryRapidExecutableName(const ZVCacheInfoRoot& record);

// Relative to the code-generation folder.
fl::ustring queryModelCodeDir(const ZVCacheInfoRoot& record);
fl::ustring queryModelReferenceCodeDir(const ZVCacheInfoRoot& record);
fl::ustring querySharedUtilityCodeDir(const ZVCacheInfoRoot& record);

/// Empty after a host error, which here only means that nothing has been built yet.
fl::ustring queryCoderBuildInfoFile(const ZVCacheInfoRoot& record, const fl::ustring& buildKind);

/// Without its dot; empty for a platform that the host does not know. The host is asked once.
fl::ustring getVexExtension(const fl::ustring& platform);

} // namespace zvcache
