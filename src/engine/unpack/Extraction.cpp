#include "engine/unpack/Extraction.hpp"

#include "common/ZVCacheLocalUtils.hpp"
#include "engine/HostServices.hpp"
#include "engine/Messages.hpp"
#include "engine/unpack/SharedUtilsTracker.hpp"
#include "services/Functions.hpp"

namespace zvcache {

using Path = fl::filesystem::basic_path;

struct Extraction::MergeSite {
    Path parent; // of the live folder, and of the side folder
    const char* targetKind;
    fl::ustring root;
    const char* liveFolderField;
    fl::ustring liveFolder; // relative to the root
    resource_core::BaseMsgID error;
};

void Extraction::extract(const fl::ustring& key, const fl::ustring& folder) const {
    unpackRelationshipToDir(reader_, folder, record_, mdlref::getRelationship(key, record_), beforeChanging_);
}

bool Extraction::extractIfPresent(const fl::ustring& key, const fl::ustring& folder) const {
    return unpackRelationshipIfPresent(reader_, folder, record_, mdlref::getRelationship(key, record_),
                                       beforeChanging_);
}

void Extraction::extractMarker() const {
    extractIfPresent(getZvprojMarkerRelationshipName(record_), getZvprojMarkerDir(record_));
}

void Extraction::unpackCharvoxBinaries() const {
    clearCompiledFile(getCharvoxSFunctionVexFile(record_));
    extractIfPresent(u"ZVCacheRelationshipCharvoxSFunctionBinaries", getCacheFolder(record_));
    extractIfPresent(u"ZVCacheRelationshipCharvoxSFunction", getCacheFolder(record_));
    extractIfPresent(u"ZVCacheRelationshipCharvoxJIT", getJitDir(record_));
    extractIfPresent(u"ZVCacheRelationshipCharvoxPrecompile", getCharvoxPrecompileDir(record_));
}

void Extraction::mergeSimSharedUtils(const fl::ustring& key) const {
    mergeOnce(key, [this] {
        return MergeSite{.parent = Path(getCacheFolder(record_)) / getSimRelativeDir(),
                         .targetKind = "",
                         .root = getCacheFolder(record_),
                         .liveFolderField = "SharedUtilsSimDir",
                         .liveFolder = getSharedUtilsRelativeDir(),
                         .error = Zorvel::cache::mergeSimSharedUtilsError(record_->getPkgFile())};
    });
}

void Extraction::mergeCoderSharedUtils(const fl::ustring& key) const {
    mergeOnce(key, [this] {
        const fl::ustring liveFolder = querySharedUtilityCodeDir(record_);
        return MergeSite{.parent = (Path(record_->getCodeGenFolder()) / liveFolder).parent_path(),
                         .targetKind = "QCG",
                         .root = record_->getCodeGenFolder(),
                         .liveFolderField = "SharedUtilsTgtDir",
                         .liveFolder = liveFolder,
                         .error = Zorvel::cache::mergeCoderSharedUtilsError(record_->getPkgFile())};
    });
}

void Extraction::mergeOnce(const fl::ustring& key, const std::function<MergeSite()>& locate) const {
    const mdlref::Relationship& kind = mdlref::getRelationship(key, record_);
    const zvsvString name = kind.getRelationshipName(record_->getRelease(), record_->getPlatform());
    mergeSharedUtils(record_->getModelName(), name,
                     reader_.getPackage().getSharedUtilsSignature(name, kind.getReleaseYear()),
                     [&] { merge(kind, name, locate()); });
}

void Extraction::merge(const mdlref::Relationship& kind, const zvsvString& name,
                       const MergeSite& site) const {
    // The host merges whatever the side folder holds, so it must hold the package's files and no others.
    const Path sideFolder = site.parent / u"_sharedutils_packaged";
    fl::filesystem::Beneath(getWriteRoot(record_, sideFolder.text())).removeAll(sideFolder);
    unpackRelationshipToDir(reader_, sideFolder.text(), record_, kind, beforeChanging_);
    const zvsvString& year = kind.getReleaseYear();

    const vyArray liveFolder =
        matrix::create_struct({{site.liveFolderField, matrix::create(site.liveFolder)}});
    const auto arguments = makeHostArguments(record_->getPkgFile(), site.parent.text(), site.targetKind, name,
                                             year, record_->getTopModel(), site.root, liveFolder, true);
    if (const auto cause =
            zvsvFEVAL_NoThrow("Zorvel.ModelReference.ProtectedModel.extractSharedUtils", arguments)) {
        const zvsvDiagnostic failure = zvsvCreateDiagnostic(site.error);
        zvsvAddCauseToDiagnosticItem(*failure, cause);
        zvsvThrowIExceptionFromDiagnostic(failure);
    }
}

} // namespace zvcache
