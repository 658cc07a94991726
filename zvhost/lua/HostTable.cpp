#include "lua/HostTable.hpp"

#include "foundation/Logger.hpp"
#include "lua/Namespaces.hpp"
#include "lua/Values.hpp"
#include "services/DataFile.hpp"
#include "services/Diagrams.hpp"
#include "services/Functions.hpp"
#include "services/Settings.hpp"
#include "services/Switches.hpp"

#include <iostream>

namespace zvhost {
namespace {

constexpr const char* replacedFunctions = "zvhost.functions";

int toInteger(lua_State* state, int index, int lowest, int highest) {
    int isInteger = 0;
    const lua_Integer number = lua_tointegerx(state, index, &isInteger);
    if (isInteger == 0 || number < lowest || number > highest) {
        raiseInvalidArgument("Expected a whole number from " + std::to_string(lowest) + " to " +
                             std::to_string(highest));
    }
    return static_cast<int>(number);
}

struct Setting {
    std::function<vyArray()> get;
    std::function<void(const vyArray*)> set;
};

/// `resolved` says what an empty text stands for.
Setting textSetting(fl::ustring standin::Settings::*member, fl::ustring (*resolved)() = nullptr) {
    return {[=] { return matrix::create(resolved != nullptr ? resolved() : standin::settings().*member); },
            [=](const vyArray* value) { standin::settings().*member = matrix::get_ustring(value); }};
}

const Setting& settingNamed(const std::string& name) {
    using standin::Settings;
    static const std::map<std::string, Setting> settings{
        {"cacheFolder", textSetting(&Settings::cacheFolder, standin::cacheFolder)},
        {"codeGenFolder", textSetting(&Settings::codeGenFolder, standin::codeGenFolder)},
        {"release", textSetting(&Settings::release)},
        {"compiler", textSetting(&Settings::compiler)},
        {"zvprjVersion", textSetting(&Settings::zvprjVersion)},
        {"codeTarget", textSetting(&Settings::codeTarget)},
        {"parallelBuild",
         {[] { return matrix::create(standin::settings().parallelBuild); },
          [](const vyArray* value) { standin::settings().parallelBuild = matrix::get_logical(value); }}},
        {"logging",
         {[] { return matrix::create(foundation::log::is_enabled()); },
          [](const vyArray* value) {
              foundation::log::set_destination(matrix::get_logical(value) ? &std::cerr : nullptr);
          }}},
    };
    if (!settings.contains(name)) {
        raiseInvalidArgument("The host has no setting '" + name + "'");
    }
    return settings.at(name);
}

int getSetting(lua_State* state) {
    return pushAll(state, {settingNamed(toName(state, 2)).get()});
}

int setSetting(lua_State* state) {
    const vyArray value = toArray(state, 3);
    settingNamed(toName(state, 2)).set(&value);
    return 0;
}

ZvSwitch& switchNamed(const std::string& name) {
    ZvSwitch* found = ZvSwitch::find(name);
    if (found == nullptr) {
        raiseInvalidArgument("There is no feature flag or testing hook '" + name + "'");
    }
    return *found;
}

int getSwitch(lua_State* state) {
    lua_pushinteger(state, switchNamed(toName(state, 2)).value());
    return 1;
}

int setSwitch(lua_State* state) {
    switchNamed(toName(state, 2))
        .setValue(lua_isboolean(state, 3) ? lua_toboolean(state, 3) : toInteger(state, 3, INT_MIN, INT_MAX));
    return 0;
}

void pushReplacement(lua_State* state, const std::string& name) {
    luaL_getsubtable(state, LUA_REGISTRYINDEX, replacedFunctions);
    lua_getfield(state, -1, name.c_str());
}

struct ReplacementCall {
    const std::string& name;
    const vyArray::Cells& inputs;
    std::optional<vyArray> result;
};

int runReplacement(lua_State* state) {
    auto& call = *static_cast<ReplacementCall*>(lua_touserdata(state, 1));
    pushReplacement(state, call.name);
    lua_call(state, pushAll(state, call.inputs), 1);
    if (!lua_isnil(state, -1)) {
        call.result = toArray(state, -1);
    }
    return 0;
}

standin::HostFunction callerOf(lua_State* state, const std::string& name) {
    // The main thread, because a coroutine that sets the function may be gone by the time it is called.
    lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    return [thread = lua_tothread(state, -1), name](const vyArray::Cells& inputs) {
        ReplacementCall call{name, inputs, std::nullopt};
        if (const zvsvDiagnostic failure = callProtected(thread, guarded<runReplacement>, &call)) {
            zvsvThrowIExceptionFromDiagnostic(failure);
        }
        return std::move(call.result);
    };
}

int getFunction(lua_State* state) {
    pushReplacement(state, toName(state, 2));
    return 1;
}

int setFunction(lua_State* state) {
    const std::string name = toName(state, 2);
    if (!standin::defaultFunction(name)) {
        raiseInvalidArgument("The host has no function '" + name + "' to replace");
    }
    if (!lua_isnil(state, 3) && !lua_isfunction(state, 3)) {
        raiseInvalidArgument("Only a function, or nil, can take the place of '" + name + "'");
    }
    luaL_getsubtable(state, LUA_REGISTRYINDEX, replacedFunctions);
    lua_pushvalue(state, 3);
    lua_setfield(state, -2, name.c_str());
    standin::replaceFunction(name, lua_isnil(state, 3) ? nullptr : callerOf(state, name));
    return 0;
}

int call(lua_State* state) {
    constexpr int maxOutputs = 255;
    return callBuiltin(state, toName(state, 2), toInteger(state, 1, 0, maxOutputs), 3);
}

/// The fields of a table by name; none for `{}` or nil.
vxd_developer_api::Variables toFields(lua_State* state, int index) {
    const vyArray table = toArray(state, index);
    vxd_developer_api::Variables fields;
    if (vyIsStruct(&table)) {
        for (const std::string& name : table.as<vyArray::Struct>()->fields) {
            fields.emplace(name, *vyGetField(&table, 0, name));
        }
    } else if (!vyIsEmpty(&table)) {
        matrix::error_type_mismatch("a table with named fields", &table);
    }
    return fields;
}

int loadModel(lua_State* state) {
    ZVRootBD::State diagram;
    for (const auto& [name, value] : toFields(state, 2)) {
        if (name != "protected" && name != "modelReferenceTarget") {
            raiseInvalidArgument("A model has no option '" + name + "'");
        }
        (name == "protected" ? diagram.beingProtected : diagram.modelReferenceTarget) =
            matrix::get_logical(&value);
    }
    standin::loadModel(toText(state, 1), diagram);
    return 0;
}

int saveData(lua_State* state) {
    vxd_developer_api::vxdSave(fl::i18n::to_string(toText(state, 1)), toFields(state, 2));
    return 0;
}

/// Into the table below it, past that table's metamethods.
void rawSetField(lua_State* state, const char* name) {
    lua_pushstring(state, name);
    lua_insert(state, -2);
    lua_rawset(state, -3);
}

} // namespace

void defineHostTable(lua_State* state) {
    pushProxy(state, "host", {{"__index", guarded<getSetting>}, {"__newindex", guarded<setSetting>}});
    pushProxy(state, "functions", {{"__index", guarded<getFunction>}, {"__newindex", guarded<setFunction>}});
    rawSetField(state, "functions");
    pushProxy(state, "switches", {{"__index", guarded<getSwitch>}, {"__newindex", guarded<setSwitch>}});
    rawSetField(state, "switches");
    for (const luaL_Reg& function :
         {luaL_Reg{"call", guarded<call>}, luaL_Reg{"loadModel", guarded<loadModel>},
          luaL_Reg{"saveData", guarded<saveData>}}) {
        lua_pushcfunction(state, function.func);
        rawSetField(state, function.name);
    }
    lua_setglobal(state, "host");
}

} // namespace zvhost
