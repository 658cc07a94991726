/*
 * Turns content into raw deflate data and back with ISA-L, and keeps the size and CRC-32 in both
 * directions. A Deflater takes begin(), then add() calls, then finish() for each entry. It holds
 * the first bytes back, and once they outgrow that room it starts the stream and hands its output
 * to the sink a buffer at a time. ContentStream goes the other way: it pulls stored bytes on
 * demand and compares what comes out with the size and CRC that the entry declares.
 */
#include "opc/Deflate.hpp"

#include "foundation/FileStream.hpp"
#include "opc/Exception.hpp"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

namespace opc::zippackage {
namespace {

using fl::filesystem::Chunk;

// ISA-L takes every buffer as a pointer to mutable bytes, also the ones that it only reads.
std::uint8_t* bytesOf(const char* data) {
    return reinterpret_cast<std::uint8_t*>(const_cast<char*>(data));
}

class ContentStream final : public InputStream {
public:
    ContentStream(std::unique_ptr<InputStream> stored, const ContentInfo& expected, std::string name)
        : stored_(std::move(stored)), expected_(expected), name_(std::move(name)) {
        isal_inflate_init(&state_);
    }

    // The size is checked on each call, but the CRC only on the one that returns 0, so a caller
    // has to read on until it gets 0. The buffer must not be empty: a count of 0 is taken for the
    // end and fails while bytes are still due.
    std::size_t read(std::span<char> buffer) override {
        buffer = buffer.first(std::min(buffer.size(), sizeof(Chunk)));
        const std::size_t count = expected_.deflated ? inflate(buffer) : stored_->read(buffer);
        size_ += count;
        crc_ = crc32_gzip_refl(crc_, bytesOf(buffer.data()), count);
        if (size_ > expected_.size || (count == 0 && size_ < expected_.size)) {
            fail("does not have its declared size");
        }
        if (count == 0 && crc_ != expected_.crc) {
            fail("fails its CRC check");
        }
        return count;
    }

private:
    std::size_t inflate(std::span<char> buffer) {
        state_.next_out = bytesOf(buffer.data());
        state_.avail_out = static_cast<std::uint32_t>(buffer.size());
        // One refill may fill only a part of the buffer, so this goes on until the buffer is full
        // or the last block has ended. After that block the loop is not entered again and the
        // count is 0.
        while (state_.avail_out > 0 && state_.block_state != ISAL_BLOCK_FINISH) {
            if (state_.avail_in == 0) {
                state_.next_in = bytesOf(input_.data());
                state_.avail_in = static_cast<std::uint32_t>(stored_->read(input_));
            }
            const auto before = progress();
            // If the stored bytes run out before the last block, nothing can move any more;
            // comparing the progress ends what would otherwise be an endless loop.
            if (isal_inflate(&state_) != ISAL_DECOMP_OK || progress() == before) {
                fail("cannot be inflated");
            }
        }
        return buffer.size() - state_.avail_out;
    }

    std::tuple<std::uint32_t, std::uint32_t, bool> progress() const {
        return {state_.avail_in, state_.avail_out, state_.block_state == ISAL_BLOCK_FINISH};
    }

    [[noreturn]] void fail(const char* fault) const { throw Exception("the entry '" + name_ + "' " + fault); }

    std::unique_ptr<InputStream> stored_;
    ContentInfo expected_;
    std::string name_;
    std::uint64_t size_ = 0;
    std::uint32_t crc_ = 0;
    inflate_state state_;
    Chunk input_;
};

} // namespace

// Up to this size, an entry is held until it is known whole. Past it, a header of its own Huffman tables
// costs little beside what they save.
constexpr std::size_t smallEntry = std::size_t{2} * 1024;

struct Deflater::State {
    isal_zstream stream;
    std::array<std::uint8_t, ISAL_DEF_LVL2_DEFAULT> levelBuffer;
    Chunk output;
    std::array<char, smallEntry> held;
    std::size_t heldSize = 0;
};

Deflater::Deflater(Sink sink) : sink_(std::move(sink)), state_(std::make_unique<State>()) {}

Deflater::~Deflater() = default;

// Has to come before the first add() of each entry, because finish() leaves isStarted_ and the
// totals as they are.
void Deflater::begin(int level) {
    level_ = level;
    isStarted_ = false;
    state_->heldSize = 0;
    info_ = {};
}

void Deflater::start(int level) {
    isal_zstream& stream = state_->stream;
    // Initialising puts the stream's fields back to their defaults, so the level, tables and
    // buffers are set after it.
    isal_deflate_init(&stream);
    stream.level = level;
    if (level == 0) {
        isal_deflate_set_hufftables(&stream, nullptr, IGZIP_HUFFTABLE_STATIC);
    } else {
        stream.level_buf = state_->levelBuffer.data();
        stream.level_buf_size = sizeof state_->levelBuffer;
    }
    stream.avail_in = 0;
    stream.next_out = bytesOf(state_->output.data());
    stream.avail_out = sizeof(Chunk);
    isStarted_ = true;
}

void Deflater::add(std::string_view bytes) {
    info_.crc = crc32_gzip_refl(info_.crc, bytesOf(bytes.data()), bytes.size());
    info_.size += bytes.size();
    if (!isStarted_) {
        const std::size_t heldSize = state_->heldSize;
        // With 1500 bytes held there is room for 548 more: a piece of 548 is still held, while one
        // of 549 starts the stream, which then gets the 1500 held bytes ahead of the new ones.
        if (bytes.size() <= smallEntry - heldSize) {
            std::copy(bytes.begin(), bytes.end(),
                      state_->held.begin() + static_cast<std::ptrdiff_t>(heldSize));
            state_->heldSize += bytes.size();
            return;
        }
        start(level_);
        feed({state_->held.data(), heldSize});
    }
    feed(bytes);
}

void Deflater::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::string_view piece = bytes.substr(0, sizeof(Chunk));
        state_->stream.next_in = bytesOf(piece.data());
        state_->stream.avail_in = static_cast<std::uint32_t>(piece.size());
        while (state_->stream.avail_in > 0) {
            run();
        }
        bytes.remove_prefix(piece.size());
    }
}

ContentInfo Deflater::finish() {
    if (!isStarted_) {
        // Given at once with its end, the entry makes one block.
        start(0);
        state_->stream.next_in = bytesOf(state_->held.data());
        state_->stream.avail_in = static_cast<std::uint32_t>(state_->heldSize);
    }
    state_->stream.end_of_stream = 1;
    while (state_->stream.internal_state.state != ZSTATE_END) {
        run();
    }
    return info_;
}

// Output goes to the sink only when the buffer is full or the stream has ended. The sink has to
// use the bytes during the call, as the next output overwrites them.
void Deflater::run() {
    isal_zstream& stream = state_->stream;
    if (isal_deflate(&stream) != COMP_OK) {
        throw Exception("a part cannot be deflated");
    }
    if (stream.avail_out == 0 || stream.internal_state.state == ZSTATE_END) {
        const std::size_t count = sizeof(Chunk) - stream.avail_out;
        sink_({state_->output.data(), count});
        info_.storedSize += count;
        stream.next_out = bytesOf(state_->output.data());
        stream.avail_out = sizeof(Chunk);
    }
}

std::unique_ptr<InputStream> openContent(std::unique_ptr<InputStream> stored, const ContentInfo& info,
                                         std::string entryName) {
    return std::make_unique<ContentStream>(std::move(stored), info, std::move(entryName));
}

} // namespace opc::zippackage
