/*
 * Works out where a record's build artefacts lie on disk, and which host folder a file belongs to.
 * Most paths are made in two steps: a relative folder, often ending in the model's name, is joined
 * to the cache folder or the code generation folder that the record carries. The relationship
 * catalogue uses both halves, the full path to search and the relative one to decide which folders
 * a file keeps, so the two must stay in step. Other functions find the root below which a file is
 * written, and look for links on the way to it.
 */
#include "common/ZVCacheLocalUtils.hpp"

#include "common/HostCall.hpp"
#include "common/Messages.hpp"
#include "foundation/Beneath.hpp"
#include "model/InfoFile.hpp"
#include "services/DataFile.hpp"
#include "services/Release.hpp"

namespace zvcache {
namespace {

namespace fs = fl::filesystem;

template <class... Names>
fl::ustring join(const Names&... names) {
    // Folds from the left, starting with an empty path: zvprj/sim and varcache give
    // zvprj/sim/varcache.
    return (fs::basic_path() / ... / names).text();
}

// The folder level that keeps the results of the three verification modes apart. It is empty for
// every other mode.
const char16_t* verificationKind(Modes mode) {
    switch (mode) {
    case Modes::VRX_TG:
        return u"TestGeneration";
    case Modes::VRX_PP:
        return u"PropertyProving";
    case Modes::VRX_DED:
        return u"DesignErrorDetection";
    default:
        return u"";
    }
}

// The file lies directly in the cache folder. Its extension follows the record's platform, which
// need not be the one that this code runs on.
fl::ustring compiledExtension(const ZVCacheInfoRoot& record, const fl::ustring& name) {
    return join(record->getCacheFolder(), name + u'.' + getVexExtension(record->getPlatform()));
}

} // namespace

// Model names become file and folder names in the functions below, so a name must stay a single
// path segment. "a/b" is refused, while "a..b" is fine. The explicit length of 2 is needed, as a
// view made from the literal alone would end at its null character and look only for the slash.
bool canNameAFile(fl::ustring_view model) {
    return !model.empty() && model != u"." && model != u".." &&
           model.find_first_of(fl::ustring_view(u"/\0", 2)) == fl::ustring_view::npos;
}

fl::ustring getZVCacheExtension() {
    return u".zvxc";
}

fl::ustring getMakefileExtension() {
    return u".mk";
}

fl::ustring constructZVCacheFileName(const fl::ustring& model) {
    return model + getZVCacheExtension();
}

fl::ustring getZVCacheFile(const fl::ustring& model, const fl::ustring& folder) {
    return join(folder, constructZVCacheFileName(model));
}

// Null when there is no such file; getZVCacheFile gives the path either way.
std::optional<fl::ustring> findZVCacheFile(const fl::ustring& model, const fl::ustring& folder) {
    const fl::ustring file = getZVCacheFile(model, folder);
    return fs::exists(file) ? std::optional(file) : std::nullopt;
}

fl::ustring getPlatformString(bool platformIndependent) {
    return fl::ustring(platformIndependent ? u"all" : zvu::platformTag);
}

fl::ustring getAccelRelativeDir() {
    return u"zvprj/accel";
}

fl::ustring getSimRelativeDir() {
    return u"zvprj/sim";
}

// Lies under the simulation folder, yet the accelerator and rapid accelerator kinds collect from
// it as well.
fl::ustring getSharedUtilsRelativeDir() {
    return join(getSimRelativeDir(), u"_sharedutils");
}

fl::ustring getRapidRelativeDir() {
    return u"zvprj/raccel";
}

fl::ustring getVarCacheRelativeDir() {
    return join(getSimRelativeDir(), u"varcache");
}

fl::ustring getZVWebViewRelativeDir() {
    return u"zvprj/zvwebview";
}

// The release is asked for once, on the first call, and the folder then stays the same for the
// life of the process.
fl::ustring getVRXRelativeDir() {
    static const fl::ustring folder = join(u"zvprj/vrx", getCurrentRelease());
    return folder;
}

fl::ustring getCharvoxRelativeDir() {
    return u"zvprj/_cxprj";
}

fl::ustring getJitRelativeDir() {
    return u"zvprj/_jitprj";
}

fl::ustring getCharvoxPrecompileRelativeDir() {
    return join(getCharvoxRelativeDir(), u"precompile");
}

// This is also the relative folder that the catalogue passes for the kind, so a change here alters
// the place of the files in a package as well as on disk. The same holds for the simulation, rapid
// and Charvox folders below.
fl::ustring getAccelModelRelativeDir(const ZVCacheInfoRoot& record) {
    return join(getAccelRelativeDir(), record->getModelName());
}

fl::ustring getSimModelRelativeDir(const ZVCacheInfoRoot& record) {
    return join(getSimRelativeDir(), record->getModelName());
}

fl::ustring getRapidModelRelativeDir(const ZVCacheInfoRoot& record) {
    return join(getRapidRelativeDir(), record->getModelName());
}

fl::ustring getZVWebViewModelRelativeDir(const ZVCacheInfoRoot& record) {
    return join(getZVWebViewRelativeDir(), record->getModelName());
}

fl::ustring getCharvoxModelRelativeDir(const ZVCacheInfoRoot& record) {
    return join(getCharvoxRelativeDir(), record->getModelName());
}

fl::ustring getCacheFolder(const ZVCacheInfoRoot& record) {
    return record->getCacheFolder();
}

namespace {

/// The host's two settings, as a record took them or as the host has them now.
struct HostFolders {
    // Either setting may be empty, and then it holds no file.
    fl::ustring cacheFolder;
    fl::ustring codeGenFolder;
};

// When one folder lies inside the other, the longer one wins. With /w and /w/gen, the file
// /w/gen/a.c is first given to /w and then to /w/gen, as 6 characters beat 2. The result is null
// when neither holds the file. Only the text of the paths is compared, so links are not followed.
std::optional<fl::ustring> folderHolding(const HostFolders& folders, const fl::ustring& file) {
    const fl::ustring path = fl::filesystem::basic_path(file).text();
    std::optional<fl::ustring> holder;
    for (const fl::ustring& setting : {folders.cacheFolder, folders.codeGenFolder}) {
        const fl::filesystem::basic_path folder(setting);
        // The slash is part of the comparison so that /w/cache does not claim /w/cache2/a. A path
        // equal to the folder itself counts as held.
        if (!folder.empty() && (!holder || folder.text().size() > holder->size()) &&
            (path == folder.text() || path.starts_with(folder.text() + u'/'))) {
            holder = folder.text();
        }
    }
    return holder;
}

// A file outside both folders gets its own parent as the root: /tmp/x/a.c gives /tmp/x.
fl::ustring writeRootAmong(const HostFolders& folders, const fl::ustring& file) {
    return folderHolding(folders, file).value_or(fl::filesystem::basic_path(file).parent_path().text());
}

HostFolders foldersOf(const ZVCacheInfoRoot& record) {
    return {record->getCacheFolder(), record->getCodeGenFolder()};
}

} // namespace

std::optional<fl::ustring> getHostFolderHolding(const ZVCacheInfoRoot& record, const fl::ustring& file) {
    return folderHolding(foldersOf(record), file);
}

// Uses the folders that the record took, which can differ from the host's present ones. The
// overload without a record asks the host at the time of the call.
fl::ustring getWriteRoot(const ZVCacheInfoRoot& record, const fl::ustring& file) {
    return writeRootAmong(foldersOf(record), file);
}

fl::ustring getWriteRoot(const fl::ustring& file) {
    return writeRootAmong({queryCacheFolder(), queryCodeGenFolder()}, file);
}

// Tells a path that is simply not there from one that is cut off by a broken link, which raises an
// error. If /w/a is a dangling link, the walk for /w/a/b goes up one step, finds the link and
// raises; if /w/a does not exist at all, it stops at the existing /w and returns `missing`.
fs::file_status::Type typeThroughLinks(const fs::basic_path& path) {
    const fs::file_status::Type type = fs::status(path).type;
    // What is missing may lie behind a link on the way, up to the first folder that is there.
    for (fs::basic_path way = path; type == fs::file_status::Type::missing && way != way.parent_path();
         way = way.parent_path()) {
        // Has to come before the look at the parent: a dangling link in an existing folder would
        // otherwise end the walk unnoticed.
        if (fs::is_symlink(way)) {
            foundation::core::except::raise(Zorvel::cache::brokenLink(way.text()));
        }
        if (fs::exists(way.parent_path())) {
            break;
        }
    }
    return type;
}

// Returns the first link below the write root, the last segment included. The root itself and what
// lies above it are not examined.
std::optional<fl::ustring> findLinkOnTheWay(const ZVCacheInfoRoot& record, const fl::ustring& path) {
    fs::Beneath below(getWriteRoot(record, path));
    // The root is a prefix of the path, so cutting off its length leaves the rest with a leading
    // slash: /w/a/b below /w gives /a/b. The empty segment before that slash is skipped in the
    // loop.
    const fl::ustring belowRoot = fs::basic_path(path).text().substr(below.root().text().size());
    fs::basic_path way = below.root();
    for (const fl::ustring_view segment : fl::split(belowRoot, u'/')) {
        if (segment.empty()) {
            continue;
        }
        way = way / fl::ustring(segment);
        // Asks about the entry itself and not about what a link leads to, as otherwise a link to a
        // folder would pass for a folder.
        switch (below.symlinkStatus(way).type) {
        case fs::file_status::Type::symlink:
            return way.text();
        case fs::file_status::Type::directory:
            // Goes on with the next segment of the loop, not with the next case.
            continue;
        // Nothing can lie below a file or a missing entry, so the rest of the path needs no look.
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The root is chosen by the folder that the info file is anchored in, and the overload for a given
// root does the writing.
void saveInfoFile(const ZVCacheInfoRoot& record, const FileAttributesHelper& infoFile) {
    fl::filesystem::Beneath below(getWriteRoot(record, infoFile->getAnchorDir()));
    saveInfoFile(infoFile, below);
}

fl::ustring getAccelModelDir(const ZVCacheInfoRoot& record) {
    return join(record->getCacheFolder(), getAccelModelRelativeDir(record));
}

fl::ustring getSimModelDir(const ZVCacheInfoRoot& record) {
    return join(record->getCacheFolder(), getSimModelRelativeDir(record));
}

// No model name in the path: the models of a cache folder share this one.
fl::ustring getSharedUtilsDir(const ZVCacheInfoRoot& record) {
    return join(record->getCacheFolder(), getSharedUtilsRelativeDir());
}

fl::ustring getRapidModelDir(const ZVCacheInfoRoot& record) {
    return join(record->getCacheFolder(), getRapidModelRelativeDir(record));
}

fl::ustring getVarCacheModelDir(const ZVCacheInfoRoot& record) {
    return join(record->getCacheFolder(), getVarCacheRelativeDir(), record->getModelName());
}

fl::ustring getZVWebViewModelDir(const ZVCacheInfoRoot& record) {
    return join(record->getCacheFolder(), getZVWebViewModelRelativeDir(record));
}

// For a record in mode VRX_PP and a model m this is zvprj/vrx, the release, PropertyProving and m,
// below the cache folder. All three VRX kinds use this locator, so the record's mode and not the
// kind decides which folder is searched.
fl::ustring getVRXModelDir(const ZVCacheInfoRoot& record) {
    return join(record->getCacheFolder(), getVRXRelativeDir(), verificationKind(record->getMode()),
                record->getModelName());
}

fl::ustring getCharvoxModelDir(const ZVCacheInfoRoot& record) {
    return join(record->getCacheFolder(), getCharvoxModelRelativeDir(record));
}

fl::ustring getJitDir(const ZVCacheInfoRoot& record) {
    return join(record->getCacheFolder(), getJitRelativeDir());
}

fl::ustring getCharvoxPrecompileDir(const ZVCacheInfoRoot& record) {
    return join(record->getCacheFolder(), getCharvoxPrecompileRelativeDir());
}

fl::ustring getAccelVMBitcodeFile(const ZVCacheInfoRoot& record) {
    return join(getAccelModelDir(record), record->getModelName() + u"_top_vm.bc");
}

fl::ustring getRapidRTPFile(const ZVCacheInfoRoot& record) {
    return join(getRapidModelDir(record), u"build_rtp.vxd");
}

fl::ustring getVarCacheChecksumFile(const ZVCacheInfoRoot& record) {
    return join(getVarCacheModelDir(record), u"checksumOfCache.vxd");
}

fl::ustring getZVWebViewChecksumFile(const ZVCacheInfoRoot& record) {
    return join(getZVWebViewModelDir(record), record->getModelName() + u".md5");
}

fl::ustring getModelRepresentationMarkerFile(const ZVCacheInfoRoot& record) {
    return join(getVRXModelDir(record), u"ModelRepresentationMarker.xml");
}

// Needs the host, which chooses the name; the folder and the extension are added here. The mode
// decides which of the two text arguments is filled, the other being empty.
fl::ustring getVexFileName(const ZVCacheInfoRoot& record) {
    const bool isAccel = record->getMode() == Modes::ACCEL;
    const auto arguments = makeHostArguments(record->getModelName(), isAccel ? "Accelerator_S-Function" : "",
                                             isAccel ? "" : "SIM", false, false);
    return compiledExtension(record, callHostFunctionForString("coder.internal.getVexFileName", arguments));
}

fl::ustring getCharvoxSFunctionVexFile(const ZVCacheInfoRoot& record) {
    return compiledExtension(record, record->getModelName() + u"_sfun");
}

// Differs from getCharvoxModelDir only in its root.
fl::ustring getCharvoxCodeGenModelDir(const ZVCacheInfoRoot& record) {
    return join(record->getCodeGenFolder(), getCharvoxModelRelativeDir(record));
}

fl::ustring getSharedUtilityCodeDir(const ZVCacheInfoRoot& record) {
    return join(record->getCodeGenFolder(), querySharedUtilityCodeDir(record));
}

fl::ustring getModelReferenceCodeDir(const ZVCacheInfoRoot& record) {
    return join(record->getCodeGenFolder(), queryModelReferenceCodeDir(record));
}

fl::ustring getModelCodeDir(const ZVCacheInfoRoot& record) {
    return join(record->getCodeGenFolder(), queryModelCodeDir(record));
}

// Goes by the record's platform: a model m gives m.exe for win64 and plain m for any other.
fl::ustring getCoderTopExecutablePath(const ZVCacheInfoRoot& record) {
    return join(record->getCodeGenFolder(),
                record->getModelName() + (record->getPlatform() == u"win64" ? u".exe" : u""));
}

fl::ustring getZvprojMarkerDir(const ZVCacheInfoRoot& record) {
    return fs::basic_path(queryZvprojMarkerFile(record)).parent_path().text();
}

// Empty for modes without a case here, such as the verification ones, so callers must be ready for
// an empty path.
fl::ustring getBuildInfoFile(const ZVCacheInfoRoot& record) {
    constexpr const char16_t* ofReference = u"binfo_mdlref.vxd";
    constexpr const char16_t* ofTopModel = u"binfo.vxd";
    switch (record->getMode()) {
    case Modes::SIM:
        return join(getSimModelDir(record), internalFolderName, ofReference);
    case Modes::RAPID:
        return join(getRapidModelDir(record), internalFolderName, ofTopModel);
    case Modes::ACCEL:
        return join(getSimModelDir(record), internalFolderName, ofTopModel);
    case Modes::CODER:
        return join(getModelReferenceCodeDir(record), internalFolderName, ofReference);
    case Modes::CODER_TOP:
        return join(getModelReferenceCodeDir(record), internalFolderName, ofTopModel);
    default:
        return {};
    }
}

// Null when the file cannot be opened, so the result has to be checked before use. The caller owns
// the array.
matrix::unique_array loadBuildInfo(const ZVCacheInfoRoot& record) {
    const auto file = vxd_developer_api::vxdOpen(fl::i18n::to_string(getBuildInfoFile(record)));
    return file ? vxd_developer_api::vxdGetVariable(file, "infoStruct") : nullptr;
}

bool charvoxModelDirExists(const ZVCacheInfoRoot& record) {
    return fs::exists(getCharvoxModelDir(record));
}

// Returns a registry key, which must match the catalogue letter for letter, as the registry raises
// an error for an unknown one. Both kinds collect the same marker file, but the coder one has a
// relationship for each target suffix. Any other purpose gives an empty string.
fl::ustring getZvprojMarkerRelationshipName(const ZVCacheInfoRoot& record) {
    switch (record->getOpcPurpose()) {
    case CachePurpose::SIMULATION:
        return u"ZVCacheRelationshipSimZvprojMarker";
    case CachePurpose::CODE_GENERATION:
        return u"ZVCacheRelationshipCoderZvprojMarker";
    }
    return {};
}

} // namespace zvcache
