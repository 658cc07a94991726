// Deflate and inflate through ISA-L, which is many times faster than what libzip would use.
#pragma once

#include "opc/Streams.hpp"

#include <cstdint>
#include <functional>
#include <memory>

namespace opc::zippackage {

/// What a ZIP entry says about its content.
struct ContentInfo {
    bool deflated = true;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::uint64_t storedSize = 0;
};

/// Deflates one entry after another through the same buffers. An entry of a few KiB would spend most of its
/// time on Huffman tables of its own, and would carry them in a header as long as a tenth of it: it is
/// deflated with the fixed tables that the format defines, which any reader inflates.
class Deflater {
public:
    using Sink = std::function<void(std::string_view bytes)>;

    explicit Deflater(Sink sink);
    ~Deflater();

    void begin(int level);
    void add(std::string_view bytes);
    ContentInfo finish();

private:
    struct State;
    void start(int level);
    void feed(std::string_view bytes);
    void run();

    Sink sink_;
    ContentInfo info_;
    int level_ = 0;
    bool isStarted_ = false;
    std::unique_ptr<State> state_;
};

/// The content behind an entry's stored bytes. Reading fails as soon as it disagrees with `info`.
std::unique_ptr<InputStream> openContent(std::unique_ptr<InputStream> stored, const ContentInfo& info,
                                         std::string entryName);

} // namespace opc::zippackage
