#include "foundation/Message.hpp"

namespace resource_core {
namespace {

struct Display {
    std::string operator()(std::int64_t number) const { return std::to_string(number); }
    std::string operator()(const fl::ustring& text) const { return fl::i18n::to_string(text); }
    std::string operator()(const std::string& text) const {
        return (*this)(fl::i18n::to_ustring_lossy(text));
    }
};

/// Where the character after the first `quotedCharacters` begins, or the end, and how many characters
/// there are.
template <class Char, class IsFollowing>
std::pair<std::size_t, std::size_t> measure(std::basic_string_view<Char> text, IsFollowing isFollowing) {
    std::size_t end = text.size();
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!isFollowing(text[at]) && characters++ == quotedCharacters) {
            end = at;
        }
    }
    return {end, characters};
}

std::string note(std::size_t characters) {
    return "\u2026 (" + std::to_string(characters) + " characters in all)";
}

} // namespace

std::string quote(std::string_view text) {
    const auto [end, characters] =
        measure(text, [](char unit) { return (static_cast<unsigned char>(unit) & 0xC0U) == 0x80U; });
    return end == text.size() ? std::string(text) : std::string(text.substr(0, end)) + note(characters);
}

fl::ustring quote(fl::ustring_view text) {
    const auto [end, characters] = measure(text, [](char16_t unit) { return (unit & 0xFC00U) == 0xDC00U; });
    return end == text.size() ? fl::ustring(text)
                              : fl::ustring(text.substr(0, end)) + fl::i18n::to_ustring(note(characters));
}

BaseMsgID::BaseMsgID(std::string_view catalogue, std::string_view key, std::vector<Argument> arguments)
    : id_(std::string(catalogue).append(":").append(key)), arguments_(std::move(arguments)) {}

std::string BaseMsgID::text() const {
    std::string_view pattern = findMessageText(id_);
    if (pattern.empty()) {
        return id_;
    }
    std::string result;
    for (auto open = pattern.find('{'); open != std::string_view::npos; open = pattern.find('{')) {
        result += pattern.substr(0, open);
        result += std::visit(Display(), arguments_.at(pattern[open + 1] - '0'));
        pattern.remove_prefix(open + std::string_view("{0}").size());
    }
    return result.append(pattern);
}

} // namespace resource_core

namespace foundation::core::except {

IException::IException(const resource_core::BaseMsgID& message)
    : IException(message.id(), message.text(), message.arguments()) {}

IException::IException(std::string id, const std::string& text,
                       std::vector<resource_core::Argument> arguments)
    : std::runtime_error(text), id_(std::move(id)), arguments_(std::move(arguments)) {}

} // namespace foundation::core::except
