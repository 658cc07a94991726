#pragma once

#include "services/Diagnostic.hpp"

#include <span>

namespace zvhost {

/// Runs the Lua file `command[0]`, with the rest as its arguments, and gives the error that ended it.
/// Null stands for success.
zvsvDiagnostic runScript(std::span<const char* const> command);

} // namespace zvhost
