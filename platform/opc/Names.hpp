// The texts by which ECMA-376 Part 2 names and types what a package holds.
#pragma once

#include "foundation/Text.hpp"

#include <compare>
#include <memory>

namespace opc::model {

/// Copies share their text, as a part's name can share it with the relationship that leads to the part.
class URI {
public:
    explicit URI(fl::ustring text) : text_(std::make_shared<const fl::ustring>(std::move(text))) {}

    const fl::ustring& toString() const { return *text_; }

    /// Percent-encodes the UTF-8 of everything but letters, digits, "-._~" and the characters of `keep`.
    static fl::ustring encodeComponent(fl::ustring_view text, fl::ustring_view keep);
    static constexpr char16_t getDot() { return u'.'; }

private:
    friend class PartName;
    explicit URI(std::shared_ptr<const fl::ustring> text) : text_(std::move(text)) {}

    std::shared_ptr<const fl::ustring> text_;
};

/// Part names are equal, and are ordered, without regard to ASCII case. Copies share their texts, because
/// a package keeps the name of every part in several tables.
class PartName {
public:
    explicit PartName(fl::ustring text);
    explicit PartName(const URI& uri) : PartName(uri.toString()) {}

    const fl::ustring& toString() const { return texts_->text; }
    URI getURI() const { return URI(std::shared_ptr<const fl::ustring>(texts_, &texts_->text)); }

    /// Whether the name follows the standard's grammar. Only such a name is given to a new part.
    bool isValid() const;

    bool operator==(const PartName& other) const { return texts_->key == other.texts_->key; }
    std::strong_ordering operator<=>(const PartName& other) const {
        return texts_->key <=> other.texts_->key;
    }

private:
    struct Texts {
        fl::ustring text;
        std::string key; // narrow, because names share long prefixes and bytes compare many times faster
    };

    std::shared_ptr<const Texts> texts_;
};

/// Copies share their text, because many parts have the same type.
class ContentType {
public:
    explicit ContentType(fl::ustring text) : text_(std::make_shared<const fl::ustring>(std::move(text))) {}

    const fl::ustring& toString() const { return *text_; }

    /// Empty when there is no such parameter.
    fl::ustring getParameterValue(fl::ustring_view name) const;

private:
    std::shared_ptr<const fl::ustring> text_;
};

} // namespace opc::model
