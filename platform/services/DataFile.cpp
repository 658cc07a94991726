#include "services/DataFile.hpp"

#include "foundation/File.hpp"

#include <nlohmann/json.hpp>

namespace vxd_developer_api {
namespace {

using nlohmann::json;

json encode(const vyArray& array);

struct Encoder {
    static json tagged(const char* kind, json content) { return json::object({{kind, std::move(content)}}); }

    template <class Items>
    json list(const Items& items) const {
        json result = json::array();
        for (const auto& item : items) {
            result.push_back((*this)(item));
        }
        return result;
    }

    json operator()(const vyArray& array) const { return encode(array); }
    json operator()(bool flag) const { return flag; }
    json operator()(const fl::ustring& text) const { return fl::i18n::to_string(text); }
    json operator()(const vyArray::Doubles& numbers) const { return tagged("double", numbers); }
    json operator()(std::int32_t number) const { return tagged("int32", number); }
    json operator()(const vyArray::Strings& texts) const { return tagged("string", list(texts)); }
    json operator()(const vyArray::Cells& cells) const { return tagged("cell", list(cells)); }

    json operator()(const vyArray::Struct& array) const {
        json elements = json::array();
        for (const vyArray::Cells& element : array.elements) {
            elements.push_back(list(element));
        }
        return tagged("struct", {{"fields", array.fields}, {"elements", elements}});
    }

    json operator()(const vyArray::Object& object) const {
        if (!object.underlying) {
            const vyArray handle{object};
            matrix::error_type_mismatch("a value that can be stored", &handle);
        }
        return tagged("object", {{"class", object.className}, {"value", encode(*object.underlying)}});
    }
};

json encode(const vyArray& array) {
    return std::visit(Encoder(), array.content);
}

vyArray decode(const json& value, int depth);

// A file that this host wrote holds each number in the range of its type: any other number is damage,
// and converting it would be undefined.

double decodeDouble(const json& number) {
    // JSON has no way to write a number that is not finite, and leaves null in its place.
    if (number.is_null()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (!number.is_number()) {
        throw std::invalid_argument("a double is not a number");
    }
    return number.get<double>();
}

std::int32_t decodeInt32(const json& number) {
    using limits = std::numeric_limits<std::int32_t>;
    const bool fits = number.is_number_unsigned()  ? number.get<std::uint64_t>() <= limits::max()
                      : number.is_number_integer() ? number.get<std::int64_t>() >= limits::min() &&
                                                         number.get<std::int64_t>() <= limits::max()
                                                   : false;
    if (!fits) {
        throw std::invalid_argument("an int32 is not a whole number in its range");
    }
    return static_cast<std::int32_t>(number.get<std::int64_t>());
}

vyArray::Cells decodeCells(const json& values, int depth) {
    vyArray::Cells cells;
    for (const json& value : values) {
        cells.push_back(decode(value, depth + 1));
    }
    return cells;
}

vyArray::Struct decodeStruct(const json& content, int depth) {
    vyArray::Struct array{content.at("fields").get<std::vector<std::string>>(), {}};
    for (const json& element : content.at("elements")) {
        if (element.size() != array.fields.size()) {
            throw std::invalid_argument("a struct element does not match its fields");
        }
        array.elements.push_back(decodeCells(element, depth));
    }
    return array;
}

vyArray decode(const json& value, int depth) {
    if (depth > vyMaxNesting) {
        throw std::invalid_argument("arrays are nested too deeply");
    }
    if (value.is_boolean()) {
        return {value.get<bool>()};
    }
    if (value.is_string()) {
        return {fl::i18n::to_ustring(value.get<std::string>())};
    }
    if (value.contains("double")) {
        vyArray::Doubles numbers;
        for (const json& number : value["double"]) {
            numbers.push_back(decodeDouble(number));
        }
        return {std::move(numbers)};
    }
    if (value.contains("int32")) {
        return {decodeInt32(value["int32"])};
    }
    if (value.contains("string")) {
        const vyArray texts{decodeCells(value["string"], depth)};
        return {matrix::get_ustring_array(&texts)};
    }
    if (value.contains("cell")) {
        return {decodeCells(value["cell"], depth)};
    }
    if (value.contains("struct")) {
        return {decodeStruct(value["struct"], depth)};
    }
    const json& object = value.at("object");
    return omCreateBuiltinBasedArrayFromUnderlyingArray(object.at("class").get<std::string>(),
                                                        decode(object.at("value"), depth + 1));
}

} // namespace

vxdFile vxdOpen(const std::string& path) {
    try {
        const json document = json::parse(fl::filesystem::File::open(fl::i18n::to_ustring(path)).readAll());
        Variables variables;
        for (const auto& [name, value] : document.at("variables").items()) {
            variables.emplace(name, decode(value, 0));
        }
        return std::make_unique<const Variables>(std::move(variables));
    } catch (const std::exception&) {
        return nullptr;
    }
}

matrix::unique_array vxdGetVariable(const vxdFile& file, std::string_view name) {
    const auto found = file->find(name);
    return found == file->end() ? nullptr : std::make_unique<vyArray>(found->second);
}

void vxdSave(const std::string& path, const Variables& variables) {
    json encoded = json::object();
    for (const auto& [name, array] : variables) {
        encoded[name] = encode(array);
    }
    fl::filesystem::write_file(fl::i18n::to_ustring(path), json{{"variables", encoded}}.dump() + '\n');
}

} // namespace vxd_developer_api
