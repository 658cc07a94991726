/*
 * Runs a restore in two passes. In the first, the caller's steps map relationships to folders and
 * queue closures in a Plan without writing package files; in the second, after the target names of
 * all mapped relationships have been checked together, the closures run in the order queued.
 * Shared utility code takes a detour: a queued closure asks the process-wide tracker whether a
 * merge is needed, and if so fills a side folder and calls the host.
 */
#include "engine/unpack/Extraction.hpp"

#include "common/PackageNames.hpp"
#include "common/ZVCacheLocalUtils.hpp"
#include "engine/HostServices.hpp"
#include "engine/Messages.hpp"
#include "engine/unpack/SharedUtilsTracker.hpp"
#include "services/Functions.hpp"

namespace zvcache {

using Path = fl::filesystem::basic_path;

namespace {

/// Beside the live folder, which it is merged into.
Path sideFolderOf(const Path& parent) {
    return parent / u"_sharedutils_packaged";
}

} // namespace

struct Extraction::MergeSite {
    Path parent; // of the live folder, and of the side folder
    const char* targetKind;
    fl::ustring root;
    const char* liveFolderField;
    fl::ustring liveFolder; // relative to the root
    resource_core::BaseMsgID error;
};

void Extraction::restore(const ZVCacheInfoRoot& record, const Reader& reader,
                         const ChangeNotice& beforeChanging, const Steps& steps) {
    Plan plan;
    // Queued closures capture this object's address, so it and the plan must live until the last
    // step has run.
    const Extraction extraction(record, reader, beforeChanging, plan);
    steps(extraction);
    // These are views into the plan's relationships, valid as long as nothing in the plan is moved
    // or removed.
    std::vector<std::span<const fl::ustring>> targets;
    targets.reserve(plan.relationships.size());
    for (const MappedRelationship& relationship : plan.relationships) {
        targets.emplace_back(relationship.parts.targets);
    }
    if (const auto reason = mdlref::whyNoFilesCanHave(targets)) {
        mdlref::ZVCacheExceptionThrower().throwChangedOrCorruptedDetailed(record->getPkgFile(),
                                                                          std::runtime_error(*reason));
    }
    // A step must not queue another one: growing the vector could invalidate this loop.
    for (const auto& step : plan.steps) {
        step();
    }
}

void Extraction::extract(const fl::ustring& key, const fl::ustring& folder) const {
    extract(key, folder, true);
}

bool Extraction::extractIfPresent(const fl::ustring& key, const fl::ustring& folder) const {
    return extract(key, folder, false);
}

bool Extraction::extract(const fl::ustring& key, const fl::ustring& folder, bool required) const {
    auto relationship =
        mapRelationshipToDir(reader_, folder, record_, mdlref::getRelationship(key, record_), required);
    if (!relationship) {
        return false;
    }
    const MappedRelationship& kept = keep(std::move(*relationship));
    // The closure holds a reference into the plan's deque, which later additions at its end leave
    // valid.
    perform([this, &kept] { kept.write(reader_, beforeChanging_); });
    // Says that the package has the relationship, not that its files are written yet.
    return true;
}

const MappedRelationship& Extraction::keep(MappedRelationship relationship) const {
    return plan_.relationships.emplace_back(std::move(relationship));
}

void Extraction::perform(std::function<void()> step) const {
    plan_.steps.push_back(std::move(step));
}

void Extraction::extractMarker() const {
    extractIfPresent(getZvprojMarkerRelationshipName(record_), getZvprojMarkerDir(record_));
}

void Extraction::unpackCharvoxBinaries() const {
    // Queued rather than called, so that the compiled file is cleared ahead of writing the
    // binaries and not while the names are still unchecked.
    perform([this] { clearCompiledFile(getCharvoxSFunctionVexFile(record_)); });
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
        // Example: with code folder /code and live folder a/utils, the parent is /code/a and the
        // side folder /code/a/_sharedutils_packaged.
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
    MergeSite site = locate();
    // The relationship is required, so its absence is reported by the mapping and the result is
    // dereferenced at once.
    const MappedRelationship& files =
        keep(*mapRelationshipToDir(reader_, sideFolderOf(site.parent).text(), record_, kind, true));
    perform([this, &files, site = std::move(site)] {
        // The tracker is asked when the step runs, not when it is queued, so two steps of one plan
        // with the same name and signature merge once.
        mergeSharedUtils(record_->getModelName(), files.name,
                         reader_.getPackage().getSharedUtilsSignature(files.name, files.year),
                         [&] { merge(files, site); });
    });
}

void Extraction::merge(const MappedRelationship& files, const MergeSite& site) const {
    // The host merges whatever the side folder holds, so it must hold the package's files and no others.
    fl::filesystem::Beneath(files.root).removeAll(files.folder);
    files.write(reader_, beforeChanging_);

    const vyArray liveFolder =
        matrix::create_struct({{site.liveFolderField, matrix::create(site.liveFolder)}});
    const auto arguments =
        makeHostArguments(record_->getPkgFile(), site.parent.text(), site.targetKind, files.name, files.year,
                          record_->getTopModel(), site.root, liveFolder, true);
    // The host's error comes back as a value, to be attached as the cause of the site's own
    // message. The throw also leaves mergeSharedUtils before it records the signature, so a later
    // attempt merges again.
    if (const auto cause =
            zvsvFEVAL_NoThrow("Zorvel.ModelReference.ProtectedModel.extractSharedUtils", arguments)) {
        const zvsvDiagnostic failure = zvsvCreateDiagnostic(site.error);
        zvsvAddCauseToDiagnosticItem(*failure, cause);
        zvsvThrowIExceptionFromDiagnostic(failure);
    }
}

} // namespace zvcache
