// The dotted names of a script: the packages and classes of the class system, and the library's built-in
// functions, which are found by the names under which it exports them.
#pragma once

#include "lua/Boundary.hpp"

namespace zvhost {

void defineNamespaces(lua_State* state);

/// Calls the built-in of that dotted name with the arguments from `first` on, and pushes its outputs.
int callBuiltin(lua_State* state, const std::string& name, int outputCount, int first);

} // namespace zvhost
