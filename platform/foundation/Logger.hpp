// Named diagnostic loggers. Boost.Log stays behind this header: it is slow to compile, and is not even
// started until someone switches logging on.
#pragma once

#include "foundation/Message.hpp"

#include <iosfwd>

namespace foundation::log {

/// Sends the records of all loggers to `stream`, one "channel [severity] text" a line; null switches
/// logging off, which is how a process starts.
void set_destination(std::ostream* stream);
bool is_enabled();

void write_record(std::string_view channel, int severity, const std::string& text);

template <class Char>
class basic_diagnostic_logger {
public:
    explicit constexpr basic_diagnostic_logger(std::basic_string_view<Char> channel) : channel_(channel) {}

    /// Writes one record made of the given narrow and UTF-16 texts, of which those from outside are cut as in
    /// a message.
    template <class... Texts>
    void log(int severity, const Texts&... texts) const {
        if (is_enabled()) {
            write_record(channel_, severity, (narrow(texts) + ...));
        }
    }

private:
    static std::string narrow(std::string_view text) { return std::string(text); }
    static std::string narrow(fl::ustring_view text) { return fl::i18n::to_string(text); }

    template <class Text>
    static std::string narrow(const resource_core::Outside<Text>& text) {
        return narrow(resource_core::quote(text.text()));
    }

    std::basic_string_view<Char> channel_;
};

} // namespace foundation::log
