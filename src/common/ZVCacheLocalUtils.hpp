// Where the host keeps what it builds, and where the package lies. M is the model.
//
//     <cache folder>/
//         M.zvxc                          the package
//         <compiled extensions>           named by the host; M_sfun.* for charts
//         zvprj/sim/M, _sharedutils       simulation target, shared utility code
//         zvprj/sim/varcache/M            variable cache
//         zvprj/accel/M, zvprj/raccel/M   accelerator, rapid accelerator
//         zvprj/vrx/<release>/<kind>/M    design verification
//         zvprj/zvwebview/M               web view
//         zvprj/_cxprj, zvprj/_jitprj     charts
//     <code-generation folder>/           laid out by the host
//
// Nothing here looks at the disk, unless its name or its comment says so.
#pragma once

#include "common/HostQueries.hpp"
#include "foundation/Filesystem.hpp"
#include "services/Array.hpp"

namespace zvcache {

/// A model's files are named after it, so its name is never empty, `.` or `..`, and holds no `/` or NUL.
bool canNameAFile(fl::ustring_view model);

fl::ustring getZVCacheExtension();
fl::ustring getMakefileExtension();
fl::ustring constructZVCacheFileName(const fl::ustring& model);
fl::ustring getZVCacheFile(const fl::ustring& model, const fl::ustring& folder);

/// The package of the model in the folder, when there is one.
std::optional<fl::ustring> findZVCacheFile(const fl::ustring& model, const fl::ustring& folder);

/// "all" for what does not depend on the platform, otherwise the tag of the running build.
fl::ustring getPlatformString(bool platformIndependent);

// Relative to the cache folder.
fl::ustring getAccelRelativeDir();
fl::ustring getSimRelativeDir();
fl::ustring getSharedUtilsRelativeDir();
fl::ustring getRapidRelativeDir();
fl::ustring getVarCacheRelativeDir();
fl::ustring getZVWebViewRelativeDir();
fl::ustring getVRXRelativeDir();
fl::ustring getCharvoxRelativeDir();
fl::ustring getJitRelativeDir();
fl::ustring getCharvoxPrecompileRelativeDir();

/// Gives a folder or a file of a work record.
using Locator = fl::ustring(const ZVCacheInfoRoot& record);

// Relative to the cache folder.
Locator getAccelModelRelativeDir;
Locator getSimModelRelativeDir;
Locator getRapidModelRelativeDir;
Locator getZVWebViewModelRelativeDir;
Locator getCharvoxModelRelativeDir;

// Under the cache folder.
Locator getCacheFolder;
Locator getAccelModelDir;
Locator getSimModelDir;
Locator getSharedUtilsDir;
Locator getRapidModelDir;
Locator getVarCacheModelDir;
Locator getZVWebViewModelDir;
Locator getVRXModelDir;
Locator getCharvoxModelDir;
Locator getJitDir;
Locator getCharvoxPrecompileDir;
Locator getAccelVMBitcodeFile;
Locator getRapidRTPFile;
Locator getVarCacheChecksumFile;
Locator getZVWebViewChecksumFile;
Locator getModelRepresentationMarkerFile;
Locator getVexFileName;
Locator getCharvoxSFunctionVexFile;

// Under the code-generation folder.
Locator getCharvoxCodeGenModelDir;
Locator getSharedUtilityCodeDir;
Locator getModelReferenceCodeDir;
Locator getModelCodeDir;
Locator getCoderTopExecutablePath;

Locator getZvprojMarkerDir;

/// Of the cache and the code-generation folder, the deeper one that holds `file` or is `file`.
std::optional<fl::ustring> getHostFolderHolding(const ZVCacheInfoRoot& record, const fl::ustring& file);

/// The folder that `getHostFolderHolding` gives, or the folder of `file` when there is none. Whatever the
/// cache writes at `file` is written below it (fl::filesystem::Beneath): those two are the host's settings,
/// and everything below them may be a link that leads elsewhere.
fl::ustring getWriteRoot(const ZVCacheInfoRoot& record, const fl::ustring& file);
/// The same with the host's folders as they are now, for a write that no record asked for.
fl::ustring getWriteRoot(const fl::ustring& file);

/// Looks at the disk, and sees what the build sees: a link is followed. One that leads nowhere or round in
/// a loop, at the path or on the way to it, is no missing file but a build that cannot be read, and raises
/// `brokenLink`.
fl::filesystem::file_status::Type typeThroughLinks(const fl::filesystem::basic_path& path);

/// Looks at the disk: the first link on the way from the folder that `getWriteRoot` gives to `path`, which
/// is included. None when the way ends first, where something is missing.
std::optional<fl::ustring> findLinkOnTheWay(const ZVCacheInfoRoot& record, const fl::ustring& path);

/// Saves the info file of one of the record's build folders below the folder that holds it.
void saveInfoFile(const ZVCacheInfoRoot& record, const FileAttributesHelper& infoFile);

/// Empty for a mode that has none.
Locator getBuildInfoFile;

/// Null when the record's build-information file is missing or unreadable.
matrix::unique_array loadBuildInfo(const ZVCacheInfoRoot& record);

bool charvoxModelDirExists(const ZVCacheInfoRoot& record);

/// The key of the marker relationship that goes with the record's purpose.
fl::ustring getZvprojMarkerRelationshipName(const ZVCacheInfoRoot& record);

} // namespace zvcache
