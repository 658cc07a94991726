/*
 * Prepares records for an unpack and hands them to the unpacker of their mode: beginUnpack
 * replaces the registry's record, the two mode functions add the compiler and run the unpacker,
 * and subModelsToUnpack reads the finished record for the sub-models it lists.
 */
#include "engine/unpack/UnpackDriver.hpp"

#include "engine/HostServices.hpp"
#include "engine/ModelInstances.hpp"

namespace zvcache {

ZVCacheInfoRoot beginUnpack(const fl::ustring& model, Modes mode, const fl::ustring& topModel,
                            bool isPlatformIndependent) {
    // Deleted first, so that getInfo does not give back the old record with its earlier results.
    ModelInstances::Instance().deleteModelInstanceForMode(model, mode);
    ZVCacheInfoRoot record = ModelInstances::Instance().getInfo(model, mode);
    record->setRelease(getCurrentRelease());
    record->setPlatform(getPlatformString(isPlatformIndependent));
    record->setTopModel(topModel);
    return record;
}

void unpackZVCacheSIM(const fl::ustring& topModel, const fl::ustring& model, const fl::ustring& targetKind,
                      const fl::ustring& compiler, bool verbosity) {
    deletingRecordsOnFailure(model, [&] {
        const ZVCacheInfoRoot record = beginUnpack(model, Modes::SIM, topModel);
        record->setVerbosity(verbosity);
        record->setCompiler(compiler);
        if (targetKind == u"SIM" && !isBeingProtected(topModel)) {
            getUnpacker(u"SimUnpacker").unpack(record);
        }
    });
}

ZVCacheInfoRoot unpackRapid(const fl::ustring& model) {
    ModelInstances::Instance().removeAllInstances();
    ZVCacheInfoRoot record = beginUnpack(model, Modes::RAPID, model);
    record->setCompiler(querySimCompiler());
    getUnpacker(u"RapidUnpacker").unpack(record);
    return record;
}

std::vector<fl::ustring> subModelsToUnpack(const ZVCacheInfoRoot& record) {
    if (!record->getUnpacked()) {
        return {};
    }
    const auto& names = record->getExtraInformation()->getSubModels();
    for (const fl::ustring& name : names) {
        // A name such as a\b is refused even if canNameAFile accepts it, and one bad name rejects
        // the whole list.
        if (!canNameAFile(name) || name.find(u'\\') != fl::ustring::npos) {
            throwDiagnostic(Zorvel::cache::zorvelCacheChangedOrCorrupted(record->getPkgFile()));
        }
    }
    // Copied, so the result does not depend on the record's lifetime.
    return {names.begin(), names.end()};
}

} // namespace zvcache
