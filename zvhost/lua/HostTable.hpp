// The table `host`: the settings, functions and switches of the stand-in host.
#pragma once

#include "lua/Boundary.hpp"

namespace zvhost {

/// Functions that a script puts in the host's place refer to `state` until the defaults are restored.
void defineHostTable(lua_State* state);

} // namespace zvhost
