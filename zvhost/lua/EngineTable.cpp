#include "lua/EngineTable.hpp"

#include "classes/InitialValues.hpp"
#include "engine/EntryPoints.hpp"
#include "lua/Values.hpp"
#include "services/Builtin.hpp"

namespace zvhost {
namespace {

template <class Parameter>
decltype(auto) read(lua_State* state, int index) {
    using T = std::remove_cvref_t<Parameter>;
    if constexpr (std::is_same_v<T, ZVRootBD>) {
        const ZVRootBD* diagram = zvBlockDiagramSet::nameToBlockDiagram(toText(state, index));
        if (diagram == nullptr) {
            raiseInvalidArgument("The model '" + toName(state, index) +
                                 "' is not loaded. Call host.loadModel first");
        }
        return std::cref(*diagram);
    } else {
        return qx::zero::mi::detail::toValue(toArray(state, index), qx::zero::metaTypeOf<T>())
            .template as<T>();
    }
}

void pushResult(lua_State* state, const zvsvDiagnostic& error) {
    error ? pushError(state, *error) : lua_pushnil(state);
}

void pushResult(lua_State* state, const std::optional<fl::ustring>& text) {
    text ? push(state, matrix::create(*text)) : lua_pushnil(state);
}

template <class Result, class... Parameters>
int callWithArguments(lua_State* state, Result (*function)(Parameters...)) {
    constexpr int count = sizeof...(Parameters);
    if (lua_gettop(state) != count) {
        lua_gettop(state) > count ? matrix::detail::error_maxrhs() : matrix::detail::error_minrhs();
    }
    const auto arguments = [&]<int... Index>(std::integer_sequence<int, Index...>) {
        return std::tuple{read<Parameters>(state, Index + 1)...};
    }
    (std::make_integer_sequence<int, count>());
    if constexpr (std::is_void_v<Result>) {
        std::apply(function, arguments);
        return 0;
    } else {
        pushResult(state, std::apply(function, arguments));
        return 1;
    }
}

template <auto EntryPoint>
int call(lua_State* state) {
    return callWithArguments(state, EntryPoint);
}

} // namespace

void defineEngineTable(lua_State* state) {
    using namespace zvcache;
    static constexpr luaL_Reg entryPoints[] = {
        {"isZVCacheAvailable", guarded<call<isZVCacheAvailable>>},
        {"unpackAccel", guarded<call<unpackAccel>>},
        {"packAccel", guarded<call<packAccel>>},
        {"unpackVarCache", guarded<call<unpackVarCache>>},
        {"packVarCache", guarded<call<packVarCache>>},
        {"unpackRapidAcceleratorUpToDateCheckOff", guarded<call<unpackRapidAcceleratorUpToDateCheckOff>>},
        {nullptr, nullptr},
    };
    lua_newtable(state);
    luaL_setfuncs(state, entryPoints, 0);
    lua_setglobal(state, "engine");
}

} // namespace zvhost
