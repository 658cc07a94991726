// The host keeps all text as UTF-16, while Linux, XML files and scripts speak UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fl {

using ustring = std::u16string;
using ustring_view = std::u16string_view;

/// The pieces of `text` between its separators, the empty ones included.
std::vector<ustring_view> split(ustring_view text, char16_t separator);

namespace i18n {

/// Refuses text that is not UTF-8: a name must never change silently on its way in.
ustring to_ustring(std::string_view text);

/// For text that is only shown: each stray byte becomes U+FFFD.
ustring to_ustring_lossy(std::string_view text);

std::string to_string(ustring_view text);

ustring to_lower_ascii(ustring_view text);

} // namespace i18n
} // namespace fl
