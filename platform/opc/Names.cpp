#include "opc/Names.hpp"

#include <algorithm>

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
    return !segment.empty() && segment.back() != URI::getDot() &&
           std::all_of(segment.begin(), segment.end(),
                       [](char16_t unit) { return isUnreserved(unit) || isOneOf(unit, u"%!$&'()*+,;=:@"); });
}

} // namespace

fl::ustring URI::encodeComponent(fl::ustring_view text, fl::ustring_view keep) {
    constexpr fl::ustring_view digits = u"0123456789ABCDEF";
    fl::ustring encoded;
    encoded.reserve(text.size());
    for (const unsigned char byte : fl::i18n::to_string(text)) {
        if (isUnreserved(byte) || isOneOf(byte, keep)) {
            encoded += byte;
        } else {
            encoded += {u'%', digits[byte / 16], digits[byte % 16]};
        }
    }
    return encoded;
}

PartName::PartName(fl::ustring text) {
    // Names are nearly always ASCII, and made by the thousand when a package opens.
    std::string key(text.size(), '\0');
    const bool isAscii = std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x80; });
    if (isAscii) {
        std::transform(text.begin(), text.end(), key.begin(), [](char16_t unit) {
            return static_cast<char>(unit >= u'A' && unit <= u'Z' ? unit - u'A' + u'a' : unit);
        });
    } else {
        key = fl::i18n::to_string(fl::i18n::to_lower_ascii(text));
    }
    texts_ = std::make_shared<const Texts>(Texts{std::move(text), std::move(key)});
}

bool PartName::isValid() const {
    const fl::ustring& text = toString();
    const auto segments = fl::split(text, u'/');
    return text.starts_with(u'/') && std::all_of(segments.begin() + 1, segments.end(), isValidSegment);
}

fl::ustring ContentType::getParameterValue(fl::ustring_view name) const {
    const fl::ustring prefix = fl::ustring(name) + u'=';
    for (const fl::ustring_view parameter : fl::split(*text_, u';')) {
        if (parameter.starts_with(prefix)) {
            return fl::ustring(parameter.substr(prefix.size()));
        }
    }
    return {};
}

} // namespace opc::model
