// The table `engine`, through which a script plays the modelling engine and calls the library's entry points.
#pragma once

#include "lua/Boundary.hpp"

namespace zvhost {

void defineEngineTable(lua_State* state);

} // namespace zvhost
