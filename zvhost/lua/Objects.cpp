#include "lua/Objects.hpp"

#include "classes/ClassSystem.hpp"
#include "lua/Values.hpp"

namespace zvhost {
namespace {

constexpr const char* objectMetatable = "zvhost.object";
constexpr const char* liveObjects = "zvhost.liveObjects";

const ocls::COSClass& classNamed(const std::string& name) {
    const ocls::COSClass* found = ocls::COSClass::getClass(name);
    if (found == nullptr) {
        vyErrMsgId(resource_core::MessageClass<"VARNIX:class", "UnknownClass", std::string>(name));
    }
    return *found;
}

const std::string& classNameOf(const vyArray& object) {
    return object.as<vyArray::Object>()->className;
}

const ocls::factory::OclsMethod& methodNamed(const ocls::COSClass& type, const std::string& name) {
    const auto* method = type.findMethod(name);
    if (method == nullptr) {
        type.raiseUnknownMember(name);
    }
    return *method;
}

int pushResult(lua_State* state, const std::optional<vyArray>& result) {
    return result ? pushAll(state, {*result}) : 0;
}

int callMethod(lua_State* state) {
    const auto& method =
        methodNamed(classNamed(toName(state, lua_upvalueindex(1))), toName(state, lua_upvalueindex(2)));
    // In `object:method()`, Lua passes the object to a static method too.
    const bool skipsObject = (method.getAttributes() & ocls::factory::isStatic) != 0 &&
                             lua_isuserdata(state, 1) != 0 &&
                             lua_rawequal(state, 1, lua_upvalueindex(3)) != 0;
    return pushResult(state, method.call(toArrays(state, skipsObject ? 2 : 1)));
}

/// For an `__index` metamethod, whose first argument is what the method is looked up in.
int pushMethod(lua_State* state, const ocls::COSClass& type, const std::string& name) {
    methodNamed(type, name);
    lua_pushstring(state, type.getInfo().getFullName().c_str());
    lua_pushstring(state, name.c_str());
    lua_pushvalue(state, 1);
    lua_pushcclosure(state, guarded<callMethod>, 3);
    return 1;
}

int getMember(lua_State* state) {
    const vyArray object = toObject(state, 1);
    const std::string name = toName(state, 2);
    // An object out of a data file may be of a class that this host lacks. Its fields can still be read.
    if (const vyArray* field = vyGetField(omGetUnderlyingArray(&object), 0, name)) {
        return pushResult(state, *field);
    }
    const ocls::COSClass& type = classNamed(classNameOf(object));
    return type.findProperty(name) != nullptr ? pushResult(state, type.getProperty(object, name))
                                              : pushMethod(state, type, name);
}

int setMember(lua_State* state) {
    const vyArray object = toObject(state, 1);
    classNamed(classNameOf(object)).setProperty(object, toName(state, 2), toArray(state, 3));
    return 0;
}

int length(lua_State* state) {
    const vyArray object = toObject(state, 1);
    return pushResult(state, methodNamed(classNamed(classNameOf(object)), "size").call({object}));
}

int toString(lua_State* state) {
    const vyArray object = toObject(state, 1);
    const ocls::COSClass* type = ocls::COSClass::getClass(classNameOf(object));
    if (type != nullptr && type->getInfo().isEnumeration()) {
        return pushResult(state, methodNamed(*type, "getLiteral").call({object}));
    }
    lua_pushfstring(state, "%s: %p", classNameOf(object).c_str(), lua_topointer(state, 1));
    return 1;
}

// Emptied, not destroyed: another finaliser may still reach it.
int release(lua_State* state) {
    *static_cast<vyArray*>(luaL_checkudata(state, 1, objectMetatable)) = {};
    return 0;
}

void pushNewObject(lua_State* state, const vyArray::Object& object) {
    static constexpr luaL_Reg metamethods[] = {
        {"__index", guarded<getMember>},   {"__newindex", guarded<setMember>}, {"__len", guarded<length>},
        {"__tostring", guarded<toString>}, {"__gc", guarded<release>},         {nullptr, nullptr},
    };
    auto* array = new (lua_newuserdatauv(state, sizeof(vyArray), 0)) vyArray;
    if (luaL_newmetatable(state, objectMetatable) != 0) {
        luaL_setfuncs(state, metamethods, 0);
    }
    lua_setmetatable(state, -2);
    array->content = object;
}

/// A handle is told by its instance, an enumeration value by its class and number.
void pushIdentity(lua_State* state, const vyArray::Object& object) {
    if (object.instance) {
        lua_pushlightuserdata(state, object.instance.get());
    } else if (const auto* number = object.underlying->as<std::int32_t>()) {
        lua_pushfstring(state, "%s %d", object.className.c_str(), *number);
    } else {
        lua_pushfstring(state, "%p", object.underlying.get());
    }
}

void pushLiveObjects(lua_State* state) {
    if (luaL_getsubtable(state, LUA_REGISTRYINDEX, liveObjects) == 0) {
        lua_newtable(state);
        lua_pushstring(state, "v");
        lua_setfield(state, -2, "__mode");
        lua_setmetatable(state, -2);
    }
}

int construct(lua_State* state) {
    return pushResult(state, classNamed(proxyName(state)).construct(toArrays(state, 2)));
}

int getStaticMember(lua_State* state) {
    const ocls::COSClass& type = classNamed(proxyName(state));
    const std::string name = toName(state, 2);
    const std::optional<vyArray> literal = type.findLiteral(name);
    return literal ? pushResult(state, literal) : pushMethod(state, type, name);
}

} // namespace

void pushObject(lua_State* state, const vyArray::Object& object) {
    pushLiveObjects(state);
    pushIdentity(state, object);
    if (lua_rawget(state, -2) == LUA_TNIL) {
        lua_pop(state, 1);
        pushNewObject(state, object);
        pushIdentity(state, object);
        lua_pushvalue(state, -2);
        lua_rawset(state, -4);
    }
    lua_remove(state, -2);
}

vyArray toObject(lua_State* state, int index) {
    const auto* array = static_cast<const vyArray*>(luaL_testudata(state, index, objectMetatable));
    if (!omIsOCLS(array)) {
        raiseInvalidArgument(std::string("The host cannot take this value of type ") +
                             luaL_typename(state, index));
    }
    return *array;
}

void pushClass(lua_State* state, const std::string& className) {
    pushProxy(state, className, {{"__call", guarded<construct>}, {"__index", guarded<getStaticMember>}});
}

} // namespace zvhost
