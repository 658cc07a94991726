/*
 * Cuts UTF-16 text into pieces, converts it to and from UTF-8, and lowers the case of its ASCII
 * letters. The conversions in both directions run through one template, `transcode`, and differ in
 * what their callback does about a unit that belongs to no character: raise a message, note it, or
 * put U+FFFD in its place. `utf8_size` counts without converting, so its rules have to stay in
 * step with those of `to_string`. The functions share no state.
 */
#include "foundation/Text.hpp"

#include "foundation/Message.hpp"

#include <boost/locale/utf.hpp>

#include <functional>
#include <iterator>
#include <numeric>
#include <type_traits>

namespace fl {

// The pieces are views into the caller's text, which must outlive them. There is one piece more
// than there are separators: "a//b" cut at '/' gives "a", "" and "b", and an empty text gives one
// empty piece.
std::vector<ustring_view> split(ustring_view text, char16_t separator) {
    std::vector<ustring_view> pieces;
    for (auto end = text.find(separator); end != ustring_view::npos; end = text.find(separator)) {
        pieces.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    // What follows the last separator, which is the whole text if there was none and empty if the
    // text ends with one.
    pieces.push_back(text);
    return pieces;
}

namespace i18n {
namespace {

namespace utf = boost::locale::utf;

using InvalidUtf8 = resource_core::MessageClass<"fl:i18n", "InvalidUtf8", std::string>;

constexpr utf::code_point replacementCharacter = 0xFFFD;

// `onStrayUnit` is called once for each unit that cannot be decoded, and gives the code point to
// write instead. It may also throw, which abandons the result.
template <class To, class From, class OnStrayUnit>
std::basic_string<To> transcode(std::basic_string_view<From> text, OnStrayUnit onStrayUnit) {
    // Nearly all text is ASCII, and this way through is several times faster.
    if constexpr (std::is_same_v<From, char16_t>) {
        std::string ascii(text.size(), '\0');
        // When this stops early, what it copied is dropped and the loop below starts again from
        // the first unit.
        if (narrow_ascii(text, ascii.data(), 0, 0x7F) == text.size()) {
            return ascii;
        }
    } else if (std::reduce(text.begin(), text.end(), 0U, std::bit_or<unsigned>()) < 0x80) {
        // The bytes joined by OR stay below 0x80 only if none has its top bit set. Where `char` is
        // signed, such a byte widens to a huge unsigned value, which fails the test as well. An
        // empty text gives 0 and returns here.
        return {text.begin(), text.end()};
    }
    std::basic_string<To> result;
    // Only a first guess: in UTF-8 one UTF-16 unit can take three bytes, and the string then
    // grows.
    result.reserve(text.size());
    for (auto next = text.begin(); next != text.end();) {
        const auto start = next;
        auto character = utf::utf_traits<From>::decode(next, text.end());
        if (character == utf::illegal || character == utf::incomplete) {
            character = onStrayUnit();
            // A failed `decode` may have moved past units that are sound themselves, so only the
            // first one is given up. In the bytes E2 28 A1 it fails after reading 28; starting
            // again at 28 keeps the "(", and the result is U+FFFD, "(", U+FFFD.
            next = start + 1;
        }
        utf::utf_traits<To>::encode(character, std::back_inserter(result));
    }
    return result;
}

} // namespace

ustring to_ustring(std::string_view text) {
    // The return type is spelled out because the body only throws; it would otherwise be deduced
    // as void, which `transcode` cannot assign to a character.
    return transcode<char16_t>(text, [text]() -> utf::code_point {
        foundation::core::except::raise(InvalidUtf8(std::string(text)));
    });
}

// Converts the text and discards the result, so it accepts exactly what `to_ustring` accepts. It
// goes on to the end after a stray byte, and for text that is not ASCII it needs memory for the
// converted copy.
bool is_utf8(std::string_view text) {
    bool isSound = true;
    transcode<char16_t>(text, [&isSound] {
        isSound = false;
        return replacementCharacter;
    });
    return isSound;
}

ustring to_ustring_lossy(std::string_view text) {
    // A character that the end cuts short is replaced byte by byte too: E2 82 alone becomes two
    // U+FFFD.
    return transcode<char16_t>(text, [] { return replacementCharacter; });
}

// Does not refuse anything: a surrogate without its partner becomes U+FFFD, so such text does not
// come back unchanged through `to_ustring`.
std::string to_string(ustring_view text) {
    return transcode<char>(text, [] { return replacementCharacter; });
}

std::size_t utf8_size(ustring_view text) {
    std::size_t size = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char16_t unit = text[at];
        const bool isHighSurrogate = unit >= 0xD800 && unit < 0xDC00;
        // The length is tested before the next unit is read, so a high surrogate at the very end
        // counts as a stray one. A pair such as D83D DE00 is one character of four bytes, and its
        // second unit is skipped so that it is not counted again.
        if (isHighSurrogate && at + 1 < text.size() && text[at + 1] >= 0xDC00 && text[at + 1] < 0xE000) {
            size += 4;
            ++at;
        } else {
            // A stray surrogate becomes U+FFFD, of three bytes like every other unit from U+0800.
            size += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
        }
    }
    return size;
}

ustring to_lower_ascii(ustring_view text) {
    ustring result(text);
    for (char16_t& unit : result) {
        // Units outside A to Z, such as U+00C4, stay as they are, so the length does not change
        // and the result does not depend on a locale.
        unit = unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
    }
    return result;
}

} // namespace i18n
} // namespace fl
