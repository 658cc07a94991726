// The texts by which ECMA-376 Part 2 names and types what a package holds.
#pragma once

#include "foundation/Text.hpp"

#include <compare>

namespace opc::model {

class URI {
public:
    explicit URI(fl::ustring text) : text_(std::move(text)) {}

    const fl::ustring& toString() const { return text_; }

    /// Percent-encodes the UTF-8 of everything but letters, digits, "-._~" and the characters of `keep`.
    static fl::ustring encodeComponent(fl::ustring_view text, fl::ustring_view keep);
    static constexpr char16_t getDot() { return u'.'; }

private:
    fl::ustring text_;
};

/// Part names are equal, and are ordered, without regard to ASCII case.
class PartName {
public:
    explicit PartName(fl::ustring text);
    explicit PartName(const URI& uri) : PartName(uri.toString()) {}

    const fl::ustring& toString() const { return text_; }
    URI getURI() const { return URI(text_); }

    /// Whether the name follows the standard's grammar. Only such a name is given to a new part.
    bool isValid() const;

    bool operator==(const PartName& other) const { return key_ == other.key_; }
    std::strong_ordering operator<=>(const PartName& other) const { return key_ <=> other.key_; }

private:
    fl::ustring text_;
    std::string key_; // narrow, because names share long prefixes and bytes compare many times faster
};

class ContentType {
public:
    explicit ContentType(fl::ustring text) : text_(std::move(text)) {}

    const fl::ustring& toString() const { return text_; }

    /// Empty when there is no such parameter.
    fl::ustring getParameterValue(fl::ustring_view name) const;

private:
    fl::ustring text_;
};

} // namespace opc::model
