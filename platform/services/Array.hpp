// Host arrays: the values that cross between the host's language and its plug-ins.
//
// Reading an array as something that it is not raises "VARNIX:array:TypeMismatch", so no value from a
// script can make a plug-in read out of bounds.
#pragma once

#include "foundation/Text.hpp"

#include <cstdint>
#include <memory>
#include <variant>

namespace ocls {
class COSInterface;
/// The one host object of a native object.
using COSInterfacePtr = std::shared_ptr<COSInterface>;
} // namespace ocls

struct vyArray_tag;
using vyArray = vyArray_tag;

struct vyArray_tag {
    using Doubles = std::vector<double>;
    using Strings = std::vector<fl::ustring>;
    using Cells = std::vector<vyArray>;

    struct Struct {
        std::vector<std::string> fields;
        std::vector<Cells> elements; // each with one value per field
    };

    /// A handle object has an `instance`; a value object has an `underlying` array instead.
    struct Object {
        std::string className;
        ocls::COSInterfacePtr instance;
        std::shared_ptr<const vyArray> underlying;
    };

    /// Starts as the empty 0-by-0 double array.
    std::variant<Doubles, bool, std::int32_t, fl::ustring, Strings, Cells, Struct, Object> content;

    template <class Content>
    const Content* as() const {
        return std::get_if<Content>(&content);
    }
};

/// How deep arrays from scripts and data files may nest. It bounds the recursion over them.
inline constexpr int vyMaxNesting = 64;

namespace matrix {

using unique_array = std::unique_ptr<vyArray>;

inline vyArray create(bool flag) {
    return {flag};
}
inline vyArray create(fl::ustring_view text) {
    return {fl::ustring(text)};
}
inline vyArray create(const char16_t* text) {
    return {fl::ustring(text)};
}
inline vyArray create(const char* text) {
    return {fl::i18n::to_ustring(text)};
}
inline vyArray create(vyArray array) {
    return array;
}

/// A 1-by-1 struct.
vyArray create_struct(const std::vector<std::pair<std::string, vyArray>>& fields);

/// Hands an array to the host, which owns it from then on.
inline vyArray* to_varnix(vyArray array) {
    return new vyArray(std::move(array));
}
inline unique_array from_varnix(vyArray* array) {
    return unique_array(array);
}

/// The text of a character array or of a string array with one element.
fl::ustring get_ustring(const vyArray* array);

/// The texts of a string array or of a cell array of texts. One text is a list too, and so is `{}`.
std::vector<fl::ustring> get_ustring_array(const vyArray* array);

/// The truth of a logical or numeric scalar.
bool get_logical(const vyArray* array);

/// "a struct", "an object of class 'C'" and so on, for messages.
std::string describe(const vyArray* array);

[[noreturn]] void error_type_mismatch(std::string_view expected, const vyArray* array);

} // namespace matrix

std::size_t vyGetNumberOfElements(const vyArray* array);
bool vyIsEmpty(const vyArray* array);
bool vyIsLogicalScalarTrue(const vyArray* array);
bool vyIsStruct(const vyArray* array);
bool vyIsClass(const vyArray* array, std::string_view className);
bool zvsvVyIsChar(const vyArray* array);

/// True for what `matrix::get_ustring` can read.
bool vyIsText(const vyArray* array);

/// Null when the array is no struct or has no such element or field.
const vyArray* vyGetField(const vyArray* array, std::size_t index, std::string_view field);

/// The cells of a cell array, or the field values of a 1-by-1 struct; null for anything else.
const vyArray::Cells* vyGetCells(const vyArray* array);

bool omIsOCLS(const vyArray* array);

/// Null unless the array is a handle object.
ocls::COSInterfacePtr omGetArrayElement(const vyArray* array);

/// Null unless the array is a value object.
const vyArray* omGetUnderlyingArray(const vyArray* array);

vyArray omCreateBuiltinBasedArrayFromUnderlyingArray(std::string_view className, vyArray underlying);
