/*
 * Carries out the engine's requests by calling host functions by name, and turns the host's
 * answers and mode objects into C++ values. The functions keep no state between calls, so each
 * query reflects the host at that moment.
 */
#include "engine/HostServices.hpp"

#include "common/ZVCacheLocalUtils.hpp"
#include "foundation/Filesystem.hpp"
#include "modelling/Meta.hpp"
#include "services/Diagrams.hpp"

namespace zvcache {

void displayMessage(const resource_core::BaseMsgID& message) {
    callHostFunction("zv",
                     makeHostArguments("zv_disp_info", zvsvGetMessageFromMessageIDAsUString(message), true));
}

void clearCompiledFile(const fl::ustring& file) {
    // The host is given the bare file name, without its folder: for work/M_sfun.x it gets
    // M_sfun.x.
    callHostFunction("clear", makeHostArguments(fl::filesystem::basic_path(file).filename()));
}

void clearVirtualMachines() {
    callHostFunction("zv", makeHostArguments("vmsims", "clear", "memory"));
}

void updateBuildInfo(const ZVCacheInfoRoot& record, bool isGeneratedCode) {
    const matrix::unique_array info = loadBuildInfo(record);
    // When the build information is missing or unreadable, the host still gets the call, with a
    // default-constructed array in its place.
    callHostFunction("Zorvel.ModelReference.common.updateBuildInfo",
                     makeHostArguments(info ? *info : vyArray(), record->getAnchorDir(), isGeneratedCode));
}

bool isParallelBuildInProgress() {
    matrix::unique_array answer;
    // This call hands back its failure instead of raising it, so it must be checked before the
    // answer is read.
    raiseIfFailed(callHostFunctionForArray("Zorvel.fileGenControl",
                                           makeHostArguments("getparallelbuildinprogress"), answer));
    return vyIsLogicalScalarTrue(answer.get());
}

bool isBeingProtected(const fl::ustring& model) {
    const ZVRootBD* diagram = zvBlockDiagramSet::nameToBlockDiagram(model);
    return diagram != nullptr && diagram->isBDBeingProtected();
}

Modes getModeFromHostObject(const vyArray* array) {
    // An object of the right class still gives 0 when its underlying array does not hold 32-bit
    // integers.
    const vyArray* underlying = vyIsClass(array, "zvcache.Modes") ? omGetUnderlyingArray(array) : nullptr;
    const auto* value = underlying != nullptr ? underlying->as<std::int32_t>() : nullptr;
    return Modes{value != nullptr ? *value : 0};
}

fl::ustring describeMode(Modes mode) {
    const auto value = static_cast<std::int32_t>(mode);
    const auto literal = metaEnumOf(mode)->findLiteral(value);
    return literal ? literal->getName() : fl::i18n::to_ustring(std::to_string(value));
}

} // namespace zvcache
