// The content of a part, read or written piece by piece. A stream must not outlive its package.
#pragma once

#include <iosfwd>
#include <span>
#include <string>

namespace opc {

class InputStream {
public:
    virtual ~InputStream() = default;

    /// Gives 0 at the end, and only then is the content known to be sound.
    virtual std::size_t read(std::span<char> buffer) = 0;
};

class OutputStream {
public:
    virtual ~OutputStream() = default;
    virtual void write(std::string_view bytes) = 0;

    /// Makes what was written the part's content. A stream destroyed before this changes nothing.
    virtual void close() = 0;
};

struct StreamHelper {
    /// Stops early when `to` fails, which the caller sees from its state.
    static void copyStreamToStream(InputStream& from, std::ostream& to);

    /// Leaves `to` open. A read that fails leaves `from.bad()` set.
    static void copyStreamToStream(std::istream& from, OutputStream& to);

    /// The whole content, of a part that is known to be small.
    static std::string readDocument(InputStream& from);
};

} // namespace opc
