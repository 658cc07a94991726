// The host keeps all text as UTF-16, while Linux, XML files and scripts speak UTF-8.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fl {

using ustring = std::u16string;
using ustring_view = std::u16string_view;

/// The pieces of `text` between its separators, the empty ones included.
std::vector<ustring_view> split(ustring_view text, char16_t separator);

/// The first position from `from` at which the texts differ, or the length of the shorter one. Paths share
/// long prefixes, so the units are compared by the block. Inline, as every lookup of a part name needs it.
inline std::size_t first_difference(ustring_view left, ustring_view right, std::size_t from = 0) {
    const std::size_t end = std::min(left.size(), right.size());
    std::size_t at = from;
#if defined(__SSE2__)
    // Two vectors at a time, as the texts share most of their length.
    constexpr std::size_t unitsPerBlock = 2 * sizeof(__m128i) / sizeof(char16_t);
    for (; at + unitsPerBlock <= end; at += unitsPerBlock) {
        const auto* const leftUnits = reinterpret_cast<const __m128i*>(left.data() + at);
        const auto* const rightUnits = reinterpret_cast<const __m128i*>(right.data() + at);
        const __m128i low = _mm_cmpeq_epi16(_mm_loadu_si128(leftUnits), _mm_loadu_si128(rightUnits));
        const __m128i high = _mm_cmpeq_epi16(_mm_loadu_si128(leftUnits + 1), _mm_loadu_si128(rightUnits + 1));
        if (_mm_movemask_epi8(_mm_and_si128(low, high)) != 0xFFFF) {
            // One bit for each byte, so two for each unit, set where the units are equal.
            const auto equalBytes = static_cast<std::uint32_t>(_mm_movemask_epi8(low)) |
                                    static_cast<std::uint32_t>(_mm_movemask_epi8(high)) << 16U;
            return at + static_cast<std::size_t>(std::countr_one(equalBytes)) / sizeof(char16_t);
        }
    }
#endif
    constexpr std::size_t unitsPerWord = sizeof(std::uint64_t) / sizeof(char16_t);
    for (; at + unitsPerWord <= end; at += unitsPerWord) {
        std::uint64_t leftWord = 0;
        std::uint64_t rightWord = 0;
        std::memcpy(&leftWord, left.data() + at, sizeof leftWord);
        std::memcpy(&rightWord, right.data() + at, sizeof rightWord);
        if (leftWord != rightWord) {
            break;
        }
    }
    while (at < end && left[at] == right[at]) {
        ++at;
    }
    return at;
}

/// Copies `text` into `to` as one byte for each unit, for as long as each unit lies from `low` to `high`
/// (both below 0x80) and is none of `stops`; gives how many it copied. ASCII on its way into UTF-8 is
/// copied by the block. Inline, as it is the whole of most conversions.
inline std::size_t narrow_ascii(ustring_view text, char* to, char16_t low, char16_t high,
                                ustring_view stops = {}) {
    std::size_t at = 0;
#if defined(__SSE2__)
    constexpr std::size_t unitsPerBlock = sizeof(__m128i) / sizeof(char16_t);
    // Signed comparisons, so that every unit from 0x8000 is below `low` too.
    const __m128i below = _mm_set1_epi16(static_cast<short>(low));
    const __m128i above = _mm_set1_epi16(static_cast<short>(high));
    for (; at + unitsPerBlock <= text.size(); at += unitsPerBlock) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        __m128i refused = _mm_or_si128(_mm_cmplt_epi16(units, below), _mm_cmpgt_epi16(units, above));
        for (const char16_t stop : stops) {
            refused = _mm_or_si128(refused, _mm_cmpeq_epi16(units, _mm_set1_epi16(static_cast<short>(stop))));
        }
        if (_mm_movemask_epi8(refused) != 0) {
            break;
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to + at), _mm_packus_epi16(units, units));
    }
#endif
    for (; at < text.size(); ++at) {
        const char16_t unit = text[at];
        if (unit < low || unit > high || stops.find(unit) != ustring_view::npos) {
            break;
        }
        to[at] = static_cast<char>(unit);
    }
    return at;
}

/// `left < right`, found by `first_difference`.
inline bool less_by_units(ustring_view left, ustring_view right) {
    const std::size_t at = first_difference(left, right);
    return at < left.size() && at < right.size() ? left[at] < right[at] : left.size() < right.size();
}

namespace i18n {

/// Refuses text that is not UTF-8: a name must never change silently on its way in.
ustring to_ustring(std::string_view text);

bool is_utf8(std::string_view text);

/// For text that is only shown: each stray byte becomes U+FFFD.
ustring to_ustring_lossy(std::string_view text);

std::string to_string(ustring_view text);

/// The size of `to_string(text)`, without making it.
std::size_t utf8_size(ustring_view text);

ustring to_lower_ascii(ustring_view text);

} // namespace i18n
} // namespace fl
