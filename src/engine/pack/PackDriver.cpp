/*
 * Leads from a finished build to the pack: a record is fetched from the `ModelInstances` registry,
 * a preparer marks it, and `createZVCache` has the marked ones packed. The registry is the shared
 * state, as `package` looks the records up there by model name and purpose. Records of further
 * modes therefore have to be put back before the pack starts. Changing the release bypasses all
 * this and edits the package directly.
 */
#include "engine/pack/PackDriver.hpp"

#include "common/Log.hpp"
#include "engine/HostServices.hpp"
#include "engine/Messages.hpp"
#include "engine/ModelInstances.hpp"
#include "engine/ScopeGuard.hpp"
#include "engine/pack/Editor.hpp"
#include "engine/pack/Preparer.hpp"

namespace {

constexpr zvcache::Logger logger("Zorvel::zvcache::createZVXC");

// Registered here, and read by the host and its other libraries.
ZvFeature cacheVerification({
    .name = "VRXCacheInZVXC",
    .description = "Cache VRX artifacts in ZVXC",
    .source = "common/ZVCacheLocalUtils",
    .area = "Vrexa [Setup and compatibility]",
    .number = 1934555,
    .defaultValue = 1,
});
ZvTestingHook logNeverRebuild({
    .name = "LogUnpackCoderNeverRebuildZVXC",
    .description = "Used to log details when unpacking coder targets from ZVXC with never rebuild",
    .source = "common/ZVCacheLocalUtils",
    .area = "Zorvel Subsystem and Models [Model Reference]",
});

} // namespace

ZvFeature* const ZVFEAT_VRXCacheInZVXC = &cacheVerification;

namespace zvcache {

ZVCacheInfoRoot beginPack(const fl::ustring& model, Modes mode, bool wasTargetBuilt) {
    ZVCacheInfoRoot record = ModelInstances::Instance().getInfo(model, mode);
    record->setWasTargetBuilt(wasTargetBuilt);
    return record;
}

// The pack is started even if the preparer leaves the record unmarked. With no other marked record
// of this purpose, `package` then returns before it writes, and the records are still released.
void prepareAndPack(const fl::ustring& preparerKey, const ZVCacheInfoRoot& record, CachePurpose purpose) {
    getPreparer(preparerKey).prepare(record);
    const fl::ustring model = record->getModelName();
    createZVCache(purpose, model, getCacheFolder(record));
}

void prepareSerializedModels(const vyArray* entries, const fl::ustring& model) {
    const auto* cells = entries->as<vyArray::Cells>();
    for (std::size_t index = 0; index < vyGetNumberOfElements(entries); ++index) {
        const vyArray::Cells* entry = cells != nullptr ? vyGetCells(&(*cells)[index]) : nullptr;
        // A usable entry is a cell of at least three elements, with text in the second and third.
        // The message counts from one, so a bad entry at index 2 is reported as 3; the entries at
        // 0 and 1 have been prepared by then.
        if (entry == nullptr || entry->size() < 3 || !vyIsText(&(*entry)[1]) || !vyIsText(&(*entry)[2])) {
            throwDiagnostic(Zorvel::cache::invalidRecordEntry(model, static_cast<std::int64_t>(index) + 1));
        }
        const Modes mode = getModeFromHostObject(&(*entry)[0]);
        ModelInstances::Instance().deserializeModel(model, mode, matrix::get_ustring(&(*entry)[1]));
        getPreparer(matrix::get_ustring(&(*entry)[2]))
            .prepare(ModelInstances::Instance().getInfo(model, mode));
    }
}

void createZVCache(CachePurpose purpose, const fl::ustring& modelName, const fl::ustring& folder,
                   std::optional<Modes> mode) {
    // Set up before the pack, as `package` may throw. A record left behind would keep its mark and
    // join the model's next pack.
    const ScopeGuard releaseRecords([&] {
        if (mode) {
            ModelInstances::Instance().deleteModelInstanceForMode(modelName, *mode);
        } else {
            ModelInstances::Instance().deleteModelInstance(modelName, purpose);
        }
    });
    logger.log(logSeverity, "Attempting to create ZVXC for ", modelName);
    // `Creator` starts from fresh information, so using it on an existing package would lose the
    // modes that earlier packs stored there.
    if (findZVCacheFile(modelName, folder)) {
        Editor(modelName, folder, purpose).package();
    } else {
        Creator(modelName, folder, purpose).package();
    }
}

void updateZVCacheRelease(const fl::ustring& packageFile, const fl::ustring& release) {
    // As in a pack: what a link in the package's place leads to may be another folder's package.
    if (fl::filesystem::is_symlink(packageFile)) {
        throwDiagnostic(Zorvel::cache::linkWhereCacheWrites(packageFile));
    }
    translatingWriteFailures(packageFile, [&] {
        OpenPackage open(packageFile, opc::interfaces::OpenMode::readWrite);
        // A ZIP file of another kind is the user's own, which must not become part cache package.
        open.getZVCacheRelease(packageFile);
        opc::kvservices::CoreProperties properties = open.coreProperties.getCoreProperties();
        properties.setVARNIXRelease(release);
        open.coreProperties.setCoreProperties(properties);
        // Commits the change; if a step above throws, this is not reached.
        open.package.close();
    });
}

} // namespace zvcache
