// Lua values as host arrays, and back.
//
//     string, boolean, number    text, logical, double
//     sequence of strings        string array
//     any other sequence         cell array
//     table with named fields    struct, its fields in alphabetical order
//     {} and nil                 the empty array
//     userdata                   object
#pragma once

#include "lua/Boundary.hpp"
#include "services/Array.hpp"

namespace zvhost {

vyArray toArray(lua_State* state, int index);

/// The arguments from `first` on.
vyArray::Cells toArrays(lua_State* state, int first);

fl::ustring toText(lua_State* state, int index);

void push(lua_State* state, const vyArray& array);

/// Gives their number, as a function that returns them must.
int pushAll(lua_State* state, const vyArray::Cells& arrays);

} // namespace zvhost
