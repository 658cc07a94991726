#include "lua/Boundary.hpp"

#include "services/Array.hpp"

namespace zvhost {
namespace {

constexpr const char* errorMetatable = "zvhost.error";

/// Empty unless the field is a string.
std::string rawText(lua_State* state, int table, const char* field) {
    lua_pushstring(state, field);
    std::string text = lua_rawget(state, table) == LUA_TSTRING ? lua_tostring(state, -1) : "";
    lua_pop(state, 1);
    return text;
}

/// Of whatever a script has raised. It runs no Lua code, which could fail in its turn.
zvsvDiagnostic toDiagnostic(lua_State* state, int index, int depth = 0) {
    auto error = std::make_shared<zvsvDiagnosticImpl>();
    if (lua_istable(state, index) && lua_checkstack(state, 2) != 0) {
        error->id = rawText(state, index, "id");
        error->text = rawText(state, index, "message");
        lua_pushstring(state, "cause");
        if (lua_rawget(state, index) != LUA_TNIL && depth < vyMaxNesting) {
            error->cause = toDiagnostic(state, lua_gettop(state), depth + 1);
        }
        lua_pop(state, 1);
    } else if (lua_isstring(state, index) != 0) {
        error->text = lua_tostring(state, index);
    }
    if (error->id.empty()) {
        error->id = "zvhost:script:Error";
    }
    if (error->text.empty()) {
        error->text =
            std::string("The script raised a ") + luaL_typename(state, index) + " without a message.";
    }
    return error;
}

int errorToString(lua_State* state) {
    lua_settop(state, 1);
    lua_pushstring(state, describe(*toDiagnostic(state, 1)).c_str());
    return 1;
}

} // namespace

void pushError(lua_State* state, const zvsvDiagnosticImpl& error) {
    luaL_checkstack(state, 3, nullptr);
    lua_newtable(state);
    lua_pushstring(state, error.id.c_str());
    lua_setfield(state, -2, "id");
    lua_pushstring(state, error.text.c_str());
    lua_setfield(state, -2, "message");
    if (error.cause) {
        pushError(state, *error.cause);
        lua_setfield(state, -2, "cause");
    }
    if (luaL_newmetatable(state, errorMetatable) != 0) {
        lua_pushcfunction(state, guarded<errorToString>);
        lua_setfield(state, -2, "__tostring");
    }
    lua_setmetatable(state, -2);
}

std::string describe(const zvsvDiagnosticImpl& error) {
    return error.id + ": " + error.text + (error.cause ? "\n  caused by " + describe(*error.cause) : "");
}

void raiseInvalidArgument(const std::string& complaint) {
    vyErrMsgId(resource_core::MessageClass<"zvhost:script", "InvalidArgument", std::string>(complaint));
}

zvsvDiagnostic callProtected(lua_State* state, lua_CFunction function, void* context) {
    if (lua_checkstack(state, 2) == 0) {
        throw std::bad_alloc();
    }
    lua_pushcfunction(state, function);
    lua_pushlightuserdata(state, context);
    if (lua_pcall(state, 1, 0, 0) == LUA_OK) {
        return nullptr;
    }
    zvsvDiagnostic failure = toDiagnostic(state, lua_gettop(state));
    lua_pop(state, 1);
    return failure;
}

std::string toName(lua_State* state, int index) {
    if (lua_type(state, index) != LUA_TSTRING) {
        raiseInvalidArgument(std::string("Expected a name but got a value of type ") +
                             luaL_typename(state, index));
    }
    return lua_tostring(state, index);
}

void pushProxy(lua_State* state, const std::string& name, std::initializer_list<luaL_Reg> metamethods) {
    lua_newtable(state);
    lua_newtable(state);
    for (const luaL_Reg& metamethod : metamethods) {
        lua_pushstring(state, name.c_str());
        lua_pushcclosure(state, metamethod.func, 1);
        lua_setfield(state, -2, metamethod.name);
    }
    lua_setmetatable(state, -2);
}

std::string proxyName(lua_State* state) {
    return toName(state, lua_upvalueindex(1));
}

} // namespace zvhost
