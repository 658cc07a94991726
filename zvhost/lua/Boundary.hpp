// Where Lua and C++ meet. Lua is built as C++, so its errors unwind like exceptions; what is left to do
// is to turn each side's failures into the other's.
//
// A host error is a table with `id`, `message` and `cause` in a script.
#pragma once

#include "services/Diagnostic.hpp"

#include <lua.hpp>

namespace zvhost {

void pushError(lua_State* state, const zvsvDiagnosticImpl& error);

/// "id: message", and a line for each cause.
std::string describe(const zvsvDiagnosticImpl& error);

[[noreturn]] void raiseInvalidArgument(const std::string& complaint);

/// Makes `Function` fit to be called by Lua: its exceptions become errors of the script.
template <lua_CFunction Function>
int guarded(lua_State* state) {
    zvsvDiagnostic failure;
    try {
        return Function(state);
    } catch (const std::exception&) {
        failure = zvsvCreateDiagnosticFromCatchClause();
    }
    pushError(state, *failure);
    return lua_error(state);
}

/// Calls `function`, whose argument is `context`, and gives its failure. Null stands for success.
zvsvDiagnostic callProtected(lua_State* state, lua_CFunction function, void* context);

/// Raises a host error unless the value is a string.
std::string toName(lua_State* state, int index);

/// Pushes an empty table that answers through the metamethods, which all see `name` through `proxyName`.
void pushProxy(lua_State* state, const std::string& name, std::initializer_list<luaL_Reg> metamethods);
std::string proxyName(lua_State* state);

} // namespace zvhost
