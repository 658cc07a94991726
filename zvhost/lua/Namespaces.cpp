#include "lua/Namespaces.hpp"

#include "classes/ClassSystem.hpp"
#include "lua/Objects.hpp"
#include "lua/Values.hpp"
#include "services/Builtin.hpp"

#include <algorithm>
#include <dlfcn.h>

namespace zvhost {
namespace {

using Builtin = std::function<vyArray::Cells(int outputCount, vyArray::Cells inputs)>;

/// `parameters` is the form's parameter list as the compiler spells it in a symbol, so a function that is
/// found has that form.
template <class Form>
Builtin findExported(const std::string& name, const char* parameters) {
    const std::string scope = name.substr(0, name.find('.'));
    const std::string function = name.substr(name.find('.') + 1);
    const std::string symbol = "_ZN" + std::to_string(scope.size()) + scope +
                               std::to_string(function.size()) + function + 'E' + parameters;
    auto* found = reinterpret_cast<Form*>(::dlsym(RTLD_DEFAULT, symbol.c_str()));
    if (found == nullptr) {
        return nullptr;
    }
    return [found](int count, vyArray::Cells inputs) {
        return zvsvCallBuiltin(*found, count, std::move(inputs));
    };
}

Builtin findBuiltin(const std::string& name) {
    if (Builtin raising = findExported<zvsvBuiltin>(name, "iPP11vyArray_tagiPPKS0_")) {
        return raising;
    }
    if (Builtin checked = findExported<zvsvCheckedBuiltin>(name, "iPP11vyArray_tagiS2_")) {
        return checked;
    }
    vyErrMsgId(resource_core::MessageClass<"VARNIX:host", "UnknownFunction", std::string>(name));
}

bool isPackageOrAboveOne(const std::string& name) {
    const std::vector<std::string> packages = ocls::COSPackage::getPackageNames();
    return std::any_of(packages.begin(), packages.end(),
                       [&](const std::string& package) { return (package + '.').starts_with(name + '.'); });
}

int callNamedBuiltin(lua_State* state) {
    return callBuiltin(state, toName(state, lua_upvalueindex(1)), 0, 1);
}

void pushNamespace(lua_State* state, const std::string& name);

int lookUp(lua_State* state) {
    const std::string name = proxyName(state) + '.' + toName(state, 2);
    if (ocls::COSClass::getClass(name) != nullptr) {
        pushClass(state, name);
    } else if (isPackageOrAboveOne(name)) {
        pushNamespace(state, name);
    } else {
        findBuiltin(name);
        lua_pushstring(state, name.c_str());
        lua_pushcclosure(state, guarded<callNamedBuiltin>, 1);
    }
    // Kept in the table itself, so that the name gives the same value every time.
    lua_pushvalue(state, 2);
    lua_pushvalue(state, -2);
    luaL_checktype(state, 1, LUA_TTABLE);
    lua_rawset(state, 1);
    return 1;
}

void pushNamespace(lua_State* state, const std::string& name) {
    pushProxy(state, name, {{"__index", guarded<lookUp>}});
}

} // namespace

void defineNamespaces(lua_State* state) {
    for (const char* name : {"mdlref", "qx", "zvcache"}) {
        pushNamespace(state, name);
        lua_setglobal(state, name);
    }
}

int callBuiltin(lua_State* state, const std::string& name, int outputCount, int first) {
    return pushAll(state, findBuiltin(name)(outputCount, toArrays(state, first)));
}

} // namespace zvhost
