#include "common/HostQueries.hpp"

#include "common/HostCall.hpp"
#include "services/Release.hpp"

namespace zvcache {
namespace {

template <class... Arguments>
fl::ustring ask(std::string_view function, const Arguments&... arguments) {
    return callHostFunctionForString(function, makeHostArguments(arguments...));
}

fl::ustring queryCoderBuildDir(const ZVCacheInfoRoot& record, const char* kind) {
    return ask("Zorvel.packagedmodel.getCoderBuildDir", record->getModelName(), kind);
}

std::map<fl::ustring, fl::ustring> queryVexExtensions() {
    matrix::unique_array answer;
    raiseIfFailed(callHostFunctionForArray("vexext", makeHostArguments("all"), answer));

    std::map<fl::ustring, fl::ustring> byPlatform;
    if (vyIsStruct(answer.get())) {
        for (const vyArray::Cells& fields : answer->as<vyArray::Struct>()->elements) {
            if (fields.size() >= 2 && vyIsText(&fields[0]) && vyIsText(&fields[1])) {
                byPlatform[matrix::get_ustring(&fields[1])] = matrix::get_ustring(&fields[0]);
            }
        }
    }
    return byPlatform;
}

} // namespace

fl::ustring getCurrentRelease() {
    return zvu::ZorvelRelease::getCurrentReleaseString();
}

fl::ustring queryCacheFolder() {
    return ask("Zorvel.fileGenControl", "get", "CacheFolder");
}

fl::ustring queryCodeGenFolder() {
    return ask("Zorvel.fileGenControl", "get", "CodeGenFolder");
}

fl::ustring queryZvprjVersion() {
    return ask("coder.internal.folders.MarkerFile.getCurrentVersion");
}

fl::ustring querySimCompiler() {
    return ask("Zorvel.packagedmodel.getSimCompiler");
}

fl::ustring queryZvprojMarkerFile(const ZVCacheInfoRoot& record) {
    const CachePurpose purpose = record->getOpcPurpose();
    const char* name = purpose == CachePurpose::SIMULATION        ? "SIMULATION"
                       : purpose == CachePurpose::CODE_GENERATION ? "CODE_GENERATION"
                                                                  : "";
    return ask("Zorvel.packagedmodel.getZvprojMarkerFile", record->getModelName(), name);
}

fl::ustring queryRapidExecutableName(const ZVCacheInfoRoot& record) {
    return ask("zv", "rapid_accel_target_utils", "get_exe_name", record->getAnchorDir(),
               record->getModelName());
}

fl::ustring queryModelCodeDir(const ZVCacheInfoRoot& record) {
    return queryCoderBuildDir(record, "ModelCode");
}

fl::ustring queryModelReferenceCodeDir(const ZVCacheInfoRoot& record) {
    return queryCoderBuildDir(record, "ModelReferenceCode");
}

fl::ustring querySharedUtilityCodeDir(const ZVCacheInfoRoot& record) {
    return queryCoderBuildDir(record, "SharedUtilityCode");
}

fl::ustring queryCoderBuildInfoFile(const ZVCacheInfoRoot& record, const fl::ustring& buildKind) {
    try {
        return ask("coder.internal.infoVXDPostBuild", "getVxdFileName", "binfo", record->getModelName(),
                   buildKind, record->getSTFName() + u".kpl");
    } catch (const std::exception&) {
        return {};
    }
}

fl::ustring getVexExtension(const fl::ustring& platform) {
    static std::map<fl::ustring, fl::ustring> byPlatform;
    if (byPlatform.empty()) {
        byPlatform = queryVexExtensions();
    }
    const auto found = byPlatform.find(platform);
    return found == byPlatform.end() ? fl::ustring() : found->second;
}

} // namespace zvcache
