// The texts by which ECMA-376 Part 2 names and types what a package holds.
#pragma once

#include "foundation/Text.hpp"

#include <atomic>
#include <compare>
#include <cstdint>
#include <memory>
#include <utility>

namespace opc::model {

/// A text that copies share, in one allocation with its count of holders, so that a name costs little more
/// than its characters: a package keeps the name of every part, and many packages have a hundred thousand.
class SharedText {
public:
    explicit SharedText(fl::ustring_view text);
    SharedText(const SharedText& other) noexcept : block_(other.block_) {
        block_->holders.fetch_add(1, std::memory_order_relaxed);
    }
    /// Leaves `other` fit only to be assigned to or destroyed.
    SharedText(SharedText&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    SharedText& operator=(SharedText other) noexcept {
        std::swap(block_, other.block_);
        return *this;
    }
    ~SharedText();

    fl::ustring_view view() const { return {block_->units(), block_->size}; }
    bool isSameAs(const SharedText& other) const { return block_ == other.block_; }

private:
    struct Block {
        std::atomic<std::uint32_t> holders;
        std::uint32_t size;

        char16_t* units() { return reinterpret_cast<char16_t*>(this + 1); }
    };

    Block* block_;
};

/// Copies share their text, as a part's name can share it with the relationship that leads to the part.
class URI {
public:
    explicit URI(fl::ustring_view text) : text_(text) {}

    fl::ustring_view toString() const { return text_.view(); }

    /// Percent-encodes the UTF-8 of everything but letters, digits, "-._~" and the characters of `keep`.
    static fl::ustring encodeComponent(fl::ustring_view text, fl::ustring_view keep);
    static constexpr char16_t getDot() { return u'.'; }

private:
    friend class PartName;
    explicit URI(SharedText text) : text_(std::move(text)) {}

    SharedText text_;
};

/// Part names are equal, and are ordered, without regard to ASCII case; otherwise they are ordered by code
/// point, so that the names that continue a name follow right after it. Copies share their text, because a
/// package keeps the name of every part in several tables.
class PartName {
public:
    explicit PartName(fl::ustring_view text) : text_(text) {}
    explicit PartName(const URI& uri) : text_(uri.text_) {}

    fl::ustring_view toString() const { return text_.view(); }
    URI getURI() const { return URI(text_); }

    /// Whether the name follows the standard's grammar. Only such a name is given to a new part.
    bool isValid() const;

    bool operator==(const PartName& other) const {
        return text_.isSameAs(other.text_) || isSame(toString(), other.toString());
    }
    std::strong_ordering operator<=>(const PartName& other) const {
        return text_.isSameAs(other.text_) ? std::strong_ordering::equal
                                           : compare(toString(), other.toString());
    }

    /// The same order, also between a name and a text that has not been made a name, so that a table can
    /// be searched for the name of a folder without making one.
    struct Order {
        using is_transparent = void;
        bool operator()(const PartName& left, const PartName& right) const { return left < right; }
        bool operator()(const PartName& left, fl::ustring_view right) const {
            return compare(left.toString(), right) < 0;
        }
        bool operator()(fl::ustring_view left, const PartName& right) const {
            return compare(left, right.toString()) < 0;
        }
    };

    /// Whether two texts are the same name.
    static bool isSame(fl::ustring_view left, fl::ustring_view right) {
        return left.size() == right.size() && compare(left, right) == 0;
    }

private:
    static std::strong_ordering compare(fl::ustring_view left, fl::ustring_view right);

    SharedText text_;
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
