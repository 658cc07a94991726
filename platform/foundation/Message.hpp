// Failures carry a message id, "<catalogue>:<key>", so that callers can tell them apart without reading
// their texts. The texts stand in MessageTexts.cpp.
#pragma once

#include "foundation/Text.hpp"

#include <concepts>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <variant>

namespace resource_core {

using Argument = std::variant<std::int64_t, std::string, fl::ustring>;

class BaseMsgID {
public:
    BaseMsgID(std::string_view catalogue, std::string_view key, std::vector<Argument> arguments = {});

    const std::string& id() const { return id_; }
    const std::vector<Argument>& arguments() const { return arguments_; }

    /// The catalogue's text with the arguments filled in, as UTF-8.
    std::string text() const;

private:
    std::string id_;
    std::vector<Argument> arguments_;
};

/// A text from outside, above all one that a package holds, as a message or a log record shows it. A
/// package can make such a text as long as it likes, so of one longer than `quotedCharacters` only that
/// many characters are shown, followed by an ellipsis and the length of the whole. A message says which of
/// its arguments are such texts through the types of its parameters; nothing else that it shows, neither
/// its id nor a path that the user must act on, is ever cut.
template <class Text>
class Outside {
public:
    using View = std::basic_string_view<typename Text::value_type>;

    /// The text must outlive this object, which exists only while a message or a record is being made.
    template <class From>
    requires std::convertible_to<const From&, View> Outside(const From& text) : text_(text) {}

    View text() const { return text_; }

private:
    View text_;
};

inline constexpr std::size_t quotedCharacters = 256;

/// The text as `Outside` shows it, whole where it is short enough.
std::string quote(std::string_view text);
fl::ustring quote(fl::ustring_view text);

/// An argument as a message keeps it.
template <class Value>
Argument toArgument(const Value& value) {
    return Argument(value);
}

template <class Text>
Argument toArgument(const Outside<Text>& text) {
    return Argument(quote(text.text()));
}

/// A string literal as a template argument.
template <std::size_t Size>
struct Literal {
    constexpr Literal(const char (&literal)[Size]) { std::char_traits<char>::copy(text, literal, Size); }
    char text[Size] = {};
};

/// One type per message, so that the compiler checks its arguments and a handler can single it out.
template <Literal Catalogue, Literal Key, class... Arguments>
class MessageClass : public BaseMsgID {
public:
    explicit MessageClass(const Arguments&... arguments)
        : BaseMsgID(Catalogue.text, Key.text, {toArgument(arguments)...}) {}
};

/// The text of a message, in which "{0}" stands for the first argument; empty for an unknown id.
std::string_view findMessageText(std::string_view id);

} // namespace resource_core

namespace foundation::core::except {

using bad_alloc = std::bad_alloc;

/// The root of every exception that has a message id.
class IException : public std::runtime_error {
public:
    explicit IException(const resource_core::BaseMsgID& message);
    IException(std::string id, const std::string& text, std::vector<resource_core::Argument> arguments);

    const std::string& id() const { return id_; }
    const std::vector<resource_core::Argument>& arguments() const { return arguments_; }

private:
    std::string id_;
    std::vector<resource_core::Argument> arguments_;
};

template <class Message>
class Exception final : public IException {
public:
    explicit Exception(const Message& message) : IException(message) {}
};

template <class Message>
[[noreturn]] void raise(const Message& message) {
    throw Exception<Message>(message);
}

} // namespace foundation::core::except
