// What the engine has the host do, and the modes as the host spells them. Host errors are raised.
#pragma once

#include "common/HostCall.hpp"
#include "model/Elements.hpp"

namespace zvcache {

/// An empty phase clears the status bar.
template <class... Names>
void setStatusBarMessage(const char* phase, const Names&... models) {
    callHostFunction("Zorvel.packagedmodel.setStatusBarMessage", makeHostArguments(phase, models...));
}

void displayMessage(const resource_core::BaseMsgID& message);

/// Has the host let go of a compiled file that is about to be replaced.
void clearCompiledFile(const fl::ustring& file);
void clearVirtualMachines();

/// Hands the host the build information that has just been restored.
void updateBuildInfo(const ZVCacheInfoRoot& record, bool isGeneratedCode);

bool isParallelBuildInProgress();

/// False for a model that is not loaded.
bool isBeingProtected(const fl::ustring& model);

/// 0, which is no mode, for anything but an object of the class "zvcache.Modes".
Modes getModeFromHostObject(const vyArray* array);

/// For messages: the literal's name, or the number when there is none.
fl::ustring describeMode(Modes mode);

} // namespace zvcache
