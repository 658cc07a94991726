// Host objects and classes in a script. Everything goes through the class system: no class is known here.
#pragma once

#include "lua/Boundary.hpp"
#include "services/Array.hpp"

namespace zvhost {

/// The same object is always the same Lua value, so `==` is identity and objects serve as table keys.
void pushObject(lua_State* state, const vyArray::Object& object);

/// Raises a host error for any other value.
vyArray toObject(lua_State* state, int index);

/// The class as a value that constructs when called, and has its literals and methods as fields.
void pushClass(lua_State* state, const std::string& className);

} // namespace zvhost
