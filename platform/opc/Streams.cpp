#include "opc/Streams.hpp"

#include "foundation/FileStream.hpp"
#include "opc/Exception.hpp"

namespace opc {

void StreamHelper::copyStreamToStream(InputStream& from, std::ostream& to) {
    fl::filesystem::Chunk chunk;
    for (std::size_t count = 0; to && (count = from.read(chunk)) > 0;) {
        to.write(chunk.data(), static_cast<std::streamsize>(count));
    }
}

void StreamHelper::copyStreamToStream(std::istream& from, OutputStream& to) {
    fl::filesystem::for_each_chunk(from, [&](std::string_view chunk) { to.write(chunk); });
}

std::size_t StreamHelper::readDocumentPiece(InputStream& from, std::span<char> buffer,
                                            std::uint64_t& sizeSoFar) {
    constexpr std::uint64_t maxSize = std::uint64_t{128} << 20;
    const std::size_t count = from.read(buffer);
    sizeSoFar += count;
    if (sizeSoFar > maxSize) {
        throw Exception("an XML part is larger than 128 MiB");
    }
    return count;
}

std::string StreamHelper::readDocument(InputStream& from) {
    std::string document;
    fl::filesystem::Chunk chunk;
    std::uint64_t size = 0;
    while (const std::size_t count = readDocumentPiece(from, chunk, size)) {
        document.append(chunk.data(), count);
    }
    return document;
}

} // namespace opc
