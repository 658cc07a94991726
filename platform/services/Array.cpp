#include "services/Array.hpp"

#include "foundation/Message.hpp"

#include <algorithm>

namespace {

using TypeMismatch = resource_core::MessageClass<"VARNIX:array", "TypeMismatch", std::string, std::string>;

struct ElementCount {
    std::size_t operator()(const vyArray::Struct& array) const { return array.elements.size(); }
    std::size_t operator()(const auto& content) const {
        if constexpr (requires { content.size(); }) {
            return content.size();
        } else {
            return 1;
        }
    }
};

struct Description {
    std::string operator()(const vyArray::Doubles& numbers) const {
        return numbers.empty() ? "an empty array" : "a number";
    }
    std::string operator()(bool) const { return "a logical"; }
    std::string operator()(std::int32_t) const { return "an integer"; }
    std::string operator()(const fl::ustring&) const { return "a text"; }
    std::string operator()(const vyArray::Strings&) const { return "a list of texts"; }
    std::string operator()(const vyArray::Cells&) const { return "a cell array"; }
    std::string operator()(const vyArray::Struct&) const { return "a struct"; }
    std::string operator()(const vyArray::Object& object) const {
        return "an object of class '" + object.className + "'";
    }
};

template <class Content>
const Content* contentOf(const vyArray* array) {
    return array != nullptr ? array->as<Content>() : nullptr;
}

} // namespace

namespace matrix {

vyArray create_struct(const std::vector<std::pair<std::string, vyArray>>& fields) {
    vyArray::Struct result{{}, {vyArray::Cells()}};
    for (const auto& [name, value] : fields) {
        result.fields.push_back(name);
        result.elements.front().push_back(value);
    }
    return {std::move(result)};
}

fl::ustring get_ustring(const vyArray* array) {
    if (!vyIsText(array)) {
        error_type_mismatch("a text", array);
    }
    const auto* text = array->as<fl::ustring>();
    return text != nullptr ? *text : array->as<vyArray::Strings>()->front();
}

std::vector<fl::ustring> get_ustring_array(const vyArray* array) {
    if (const auto* strings = contentOf<vyArray::Strings>(array)) {
        return *strings;
    }
    std::vector<fl::ustring> texts;
    if (const auto* cells = contentOf<vyArray::Cells>(array)) {
        for (const vyArray& cell : *cells) {
            texts.push_back(get_ustring(&cell));
        }
    } else if (!vyIsEmpty(array)) {
        texts.push_back(get_ustring(array));
    }
    return texts;
}

bool get_logical(const vyArray* array) {
    if (const auto* flag = contentOf<bool>(array)) {
        return *flag;
    }
    if (const auto* numbers = contentOf<vyArray::Doubles>(array);
        numbers != nullptr && numbers->size() == 1) {
        return numbers->front() != 0;
    }
    error_type_mismatch("a logical", array);
}

std::string describe(const vyArray* array) {
    return array != nullptr ? std::visit(Description(), array->content) : "nothing";
}

void error_type_mismatch(std::string_view expected, const vyArray* array) {
    foundation::core::except::raise(TypeMismatch(std::string(expected), describe(array)));
}

} // namespace matrix

std::size_t vyGetNumberOfElements(const vyArray* array) {
    return array != nullptr ? std::visit(ElementCount(), array->content) : 0;
}

bool vyIsEmpty(const vyArray* array) {
    return vyGetNumberOfElements(array) == 0;
}

bool vyIsLogicalScalarTrue(const vyArray* array) {
    const auto* flag = contentOf<bool>(array);
    return flag != nullptr && *flag;
}

bool vyIsStruct(const vyArray* array) {
    return contentOf<vyArray::Struct>(array) != nullptr;
}

bool vyIsClass(const vyArray* array, std::string_view className) {
    return omIsOCLS(array) && array->as<vyArray::Object>()->className == className;
}

bool zvsvVyIsChar(const vyArray* array) {
    return contentOf<fl::ustring>(array) != nullptr;
}

bool vyIsText(const vyArray* array) {
    const auto* strings = contentOf<vyArray::Strings>(array);
    return zvsvVyIsChar(array) || (strings != nullptr && strings->size() == 1);
}

const vyArray* vyGetField(const vyArray* array, std::size_t index, std::string_view field) {
    const auto* content = contentOf<vyArray::Struct>(array);
    if (content == nullptr || index >= content->elements.size()) {
        return nullptr;
    }
    const auto found = std::find(content->fields.begin(), content->fields.end(), field);
    return found == content->fields.end() ? nullptr
                                          : &content->elements[index].at(found - content->fields.begin());
}

const vyArray::Cells* vyGetCells(const vyArray* array) {
    const auto* content = contentOf<vyArray::Struct>(array);
    return content != nullptr && content->elements.size() == 1 ? &content->elements.front()
                                                               : contentOf<vyArray::Cells>(array);
}

bool omIsOCLS(const vyArray* array) {
    return contentOf<vyArray::Object>(array) != nullptr;
}

ocls::COSInterfacePtr omGetArrayElement(const vyArray* array) {
    return omIsOCLS(array) ? array->as<vyArray::Object>()->instance : nullptr;
}

const vyArray* omGetUnderlyingArray(const vyArray* array) {
    return omIsOCLS(array) ? array->as<vyArray::Object>()->underlying.get() : nullptr;
}

vyArray omCreateBuiltinBasedArrayFromUnderlyingArray(std::string_view className, vyArray underlying) {
    return {
        vyArray::Object{std::string(className), nullptr, std::make_shared<vyArray>(std::move(underlying))}};
}
