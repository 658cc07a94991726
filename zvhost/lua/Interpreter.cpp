#include "lua/Interpreter.hpp"

#include "lua/EngineTable.hpp"
#include "lua/HostTable.hpp"
#include "lua/Namespaces.hpp"
#include "services/Functions.hpp"

namespace zvhost {
namespace {

using Command = std::span<const char* const>;

void close(lua_State* state) {
    lua_close(state);
    standin::restoreFunctions();
}

int run(lua_State* state) {
    const Command command = *static_cast<Command*>(lua_touserdata(state, 1));
    luaL_openlibs(state);
    defineNamespaces(state);
    defineHostTable(state);
    defineEngineTable(state);

    lua_newtable(state);
    for (lua_Integer position = 0; const char* word : command) {
        lua_pushstring(state, word);
        lua_rawseti(state, -2, position++);
    }
    lua_setglobal(state, "arg");

    if (luaL_loadfile(state, command.front()) != LUA_OK) {
        return lua_error(state);
    }
    const int count = static_cast<int>(command.size()) - 1;
    luaL_checkstack(state, count, nullptr);
    for (const char* word : command.subspan(1)) {
        lua_pushstring(state, word);
    }
    lua_call(state, count, 0);
    return 0;
}

} // namespace

zvsvDiagnostic runScript(Command command) {
    const std::unique_ptr<lua_State, void (*)(lua_State*)> state(luaL_newstate(), close);
    return callProtected(state.get(), guarded<run>, &command);
}

} // namespace zvhost
