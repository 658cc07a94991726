#include "lua/Values.hpp"

#include "lua/Objects.hpp"

#include <map>

namespace zvhost {
namespace {

vyArray toArray(lua_State* state, int index, int depth);

vyArray fromSequence(const std::map<lua_Integer, vyArray>& items) {
    if (items.begin()->first != 1 || items.rbegin()->first != std::ssize(items)) {
        raiseInvalidArgument("A list must be numbered from 1, without gaps");
    }
    vyArray::Cells cells;
    vyArray::Strings texts;
    for (const auto& [position, item] : items) {
        cells.push_back(item);
        if (const auto* text = item.as<fl::ustring>()) {
            texts.push_back(*text);
        }
    }
    return texts.size() == cells.size() ? vyArray{std::move(texts)} : vyArray{std::move(cells)};
}

vyArray fromTable(lua_State* state, int table, int depth) {
    if (depth == vyMaxNesting) {
        raiseInvalidArgument("A table is nested too deeply, or contains itself");
    }
    luaL_checkstack(state, 4, nullptr);
    std::map<lua_Integer, vyArray> items;
    std::map<std::string, vyArray> fields;
    for (lua_pushnil(state); lua_next(state, table) != 0; lua_pop(state, 1)) {
        vyArray value = toArray(state, lua_gettop(state), depth + 1);
        if (lua_isinteger(state, -2) != 0) {
            items.emplace(lua_tointeger(state, -2), std::move(value));
        } else {
            fields.emplace(toName(state, -2), std::move(value));
        }
    }
    if (fields.empty()) {
        return items.empty() ? vyArray() : fromSequence(items);
    }
    if (!items.empty()) {
        raiseInvalidArgument("A table must be either a list or have named fields, not both");
    }
    return matrix::create_struct({fields.begin(), fields.end()});
}

vyArray toArray(lua_State* state, int index, int depth) {
    switch (lua_type(state, index)) {
    case LUA_TNONE:
    case LUA_TNIL:
        return {};
    case LUA_TBOOLEAN:
        return matrix::create(lua_toboolean(state, index) != 0);
    case LUA_TNUMBER:
        return {vyArray::Doubles{lua_tonumber(state, index)}};
    case LUA_TSTRING: {
        const std::string_view text(lua_tostring(state, index), lua_rawlen(state, index));
        if (text.find('\0') != std::string_view::npos) {
            raiseInvalidArgument("A text cannot hold a zero byte");
        }
        return matrix::create(fl::i18n::to_ustring(text));
    }
    case LUA_TTABLE:
        return fromTable(state, lua_absindex(state, index), depth);
    default:
        return toObject(state, index);
    }
}

struct Pusher {
    void operator()(bool flag) const { lua_pushboolean(state, flag ? 1 : 0); }
    void operator()(std::int32_t number) const { lua_pushinteger(state, number); }
    void operator()(const fl::ustring& text) const {
        lua_pushstring(state, fl::i18n::to_string(text).c_str());
    }
    void operator()(const vyArray& array) const { push(state, array); }
    void operator()(const vyArray::Object& object) const { pushObject(state, object); }

    // A count should print as "2", not as "2.0".
    void operator()(double number) const {
        lua_pushnumber(state, number);
        int isWhole = 0;
        if (const lua_Integer whole = lua_tointegerx(state, -1, &isWhole); isWhole != 0) {
            lua_pop(state, 1);
            lua_pushinteger(state, whole);
        }
    }

    void operator()(const vyArray::Doubles& numbers) const {
        numbers.size() == 1 ? (*this)(numbers.front()) : pushList(numbers, *this);
    }
    void operator()(const vyArray::Strings& texts) const { pushList(texts, *this); }
    void operator()(const vyArray::Cells& cells) const { pushList(cells, *this); }

    void operator()(const vyArray::Struct& array) const {
        const auto pushElement = [&](const vyArray::Cells& values) {
            lua_newtable(state);
            for (std::size_t i = 0; i < values.size(); ++i) {
                push(state, values[i]);
                lua_setfield(state, -2, array.fields.at(i).c_str());
            }
        };
        array.elements.size() == 1 ? pushElement(array.elements.front())
                                   : pushList(array.elements, pushElement);
    }

    template <class Item, class PushItem>
    void pushList(const std::vector<Item>& items, const PushItem& pushItem) const {
        lua_newtable(state);
        for (lua_Integer position = 1; const Item& item : items) {
            pushItem(item);
            lua_rawseti(state, -2, position++);
        }
    }

    lua_State* state;
};

} // namespace

vyArray toArray(lua_State* state, int index) {
    return toArray(state, index, 0);
}

vyArray::Cells toArrays(lua_State* state, int first) {
    vyArray::Cells arrays;
    for (int index = first; index <= lua_gettop(state); ++index) {
        arrays.push_back(toArray(state, index));
    }
    return arrays;
}

fl::ustring toText(lua_State* state, int index) {
    const vyArray array = toArray(state, index);
    return matrix::get_ustring(&array);
}

void push(lua_State* state, const vyArray& array) {
    luaL_checkstack(state, LUA_MINSTACK, nullptr);
    std::visit(Pusher{state}, array.content);
}

int pushAll(lua_State* state, const vyArray::Cells& arrays) {
    for (const vyArray& array : arrays) {
        push(state, array);
    }
    return static_cast<int>(arrays.size());
}

} // namespace zvhost
