/*
 * Moves part content in pieces between package streams and standard ones, through one chunk buffer
 * at a time; only `readDocument` gathers the whole.
 */
#include "opc/Streams.hpp"

#include "foundation/FileStream.hpp"

namespace opc {

void StreamHelper::copyStreamToStream(InputStream& from, std::ostream& to) {
    fl::filesystem::Chunk chunk;
    // The state of `to` is tested before each read, so a failed write ends the loop without
    // another read.
    for (std::size_t count = 0; to && (count = from.read(chunk)) > 0;) {
        to.write(chunk.data(), static_cast<std::streamsize>(count));
    }
}

void StreamHelper::copyStreamToStream(std::istream& from, OutputStream& to) {
    fl::filesystem::for_each_chunk(from, [&](std::string_view chunk) { to.write(chunk); });
}

std::string StreamHelper::readDocument(InputStream& from) {
    std::string document;
    fl::filesystem::Chunk chunk;
    while (const std::size_t count = from.read(chunk)) {
        document.append(chunk.data(), count);
    }
    return document;
}

} // namespace opc
