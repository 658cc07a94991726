/*
 * Implements the shared text behind names, the percent-encoding of URI components, the order and
 * grammar of part names, and the lookup of content type parameters. Comparison works on the UTF-16
 * units in place, so tables can be searched with plain views.
 */
#include "opc/Names.hpp"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

namespace opc::model {
namespace {

bool isUnreserved(char16_t unit) {
    return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
           (unit >= u'0' && unit <= u'9') || unit == u'-' || unit == u'.' || unit == u'_' || unit == u'~';
}

bool isOneOf(char16_t unit, fl::ustring_view units) {
    return units.find(unit) != fl::ustring_view::npos;
}

bool isValidSegment(fl::ustring_view segment) {
    // Refusing a final dot also rules out the segments "." and "..".
    return !segment.empty() && segment.back() != URI::getDot() &&
           std::all_of(segment.begin(), segment.end(),
                       [](char16_t unit) { return isUnreserved(unit) || isOneOf(unit, u"%!$&'()*+,;=:@"); });
}

char16_t toLowerAscii(char16_t unit) {
    return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

// UTF-16 puts the characters above U+FFFF, written as surrogates, ahead of those from U+E000; moving the
// surrogates above every other unit orders the texts as their characters, and as their UTF-8, are ordered.
char16_t inCodePointOrder(char16_t unit) {
    // Units from 0xE000 to 0xFFFF become 0xD800 to 0xF7FF, and the surrogates 0xD800 to 0xDFFF
    // become 0xF800 to 0xFFFF, so no two units meet.
    if (unit < 0xD800) {
        return unit;
    }
    return static_cast<char16_t>(unit >= 0xE000 ? unit - 0x800 : unit + 0x2000);
}

} // namespace

SharedText::SharedText(fl::ustring_view text) {
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("a name of more than 4 Gi characters");
    }
    // The characters stand directly behind the Block, where units() looks for them. The count
    // starts at 1 for this holder.
    void* room = ::operator new(sizeof(Block) + text.size() * sizeof(char16_t));
    block_ = new (room) Block{{1}, static_cast<std::uint32_t>(text.size())};
    std::copy(text.begin(), text.end(), block_->units());
}

SharedText::~SharedText() {
    // A text that was moved from has no block. The holder that brings the count from 1 to 0 frees
    // it, after the other holders' use of it is over.
    if (block_ != nullptr && block_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        block_->~Block();
        ::operator delete(block_);
    }
}

fl::ustring URI::encodeComponent(fl::ustring_view text, fl::ustring_view keep) {
    constexpr fl::ustring_view digits = u"0123456789ABCDEF";
    fl::ustring encoded;
    encoded.reserve(text.size());
    // Taking an unsigned char keeps the UTF-8 bytes from 0x80 up positive, as the digit lookup
    // needs: 0xC3 gives digits 12 and 3, thus "%C3".
    const auto put = [&](unsigned char byte) {
        if (isUnreserved(byte) || isOneOf(byte, keep)) {
            encoded += static_cast<char16_t>(byte);
        } else {
            encoded += {u'%', digits[byte / 16], digits[byte % 16]};
        }
    };
    // Nearly every name is ASCII, whose UTF-8 is its units.
    if (std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x80; })) {
        std::for_each(text.begin(), text.end(), put);
    } else {
        const std::string bytes = fl::i18n::to_string(text);
        std::for_each(bytes.begin(), bytes.end(), put);
    }
    return encoded;
}

std::strong_ordering PartName::compare(fl::ustring_view left, fl::ustring_view right) {
    const std::size_t common = std::min(left.size(), right.size());
    // Differences of case alone are stepped over. For "/A/b" and "/a/c" the first stop is at 1,
    // where both are 'a' in lower case, and the next at 3 decides, 'b' before 'c'.
    for (std::size_t at = fl::first_difference(left, right); at < common;
         at = fl::first_difference(left, right, at + 1)) {
        const char16_t leftUnit = toLowerAscii(left[at]);
        const char16_t rightUnit = toLowerAscii(right[at]);
        if (leftUnit != rightUnit) {
            return inCodePointOrder(leftUnit) <=> inCodePointOrder(rightUnit);
        }
    }
    return left.size() <=> right.size();
}

bool PartName::isValid() const {
    fl::ustring_view rest = toString();
    if (!rest.starts_with(u'/')) {
        return false;
    }
    // Every new part's name is judged, so the segments are looked at where they stand.
    for (rest.remove_prefix(1);;) {
        // Without a further slash, find() gives npos, which the minimum turns into the rest's
        // length. "/a/" fails here, because an empty segment remains after its last slash.
        const std::size_t end = std::min(rest.find(u'/'), rest.size());
        if (!isValidSegment(rest.substr(0, end))) {
            return false;
        }
        if (end == rest.size()) {
            return true;
        }
        rest.remove_prefix(end + 1);
    }
}

fl::ustring ContentType::getParameterValue(fl::ustring_view name) const {
    // The '=' in the prefix keeps a longer parameter name from matching. Case and spaces count,
    // and the first match wins.
    const fl::ustring prefix = fl::ustring(name) + u'=';
    for (const fl::ustring_view parameter : fl::split(*text_, u';')) {
        if (parameter.starts_with(prefix)) {
            return fl::ustring(parameter.substr(prefix.size()));
        }
    }
    return {};
}

} // namespace opc::model
