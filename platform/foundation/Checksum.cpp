/*
 * Feeds bytes piece by piece into one XXH3 state, reset by the constructor, and writes the 128-bit
 * digest as text, high half first.
 */
#include "foundation/Checksum.hpp"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cinttypes>
#include <cstdio>

namespace foundation::crypto {

struct FileChecksum::State {
    XXH3_state_t hash;
};

FileChecksum::FileChecksum() : state_(std::make_unique<State>()) {
    XXH3_128bits_reset(&state_->hash);
}

FileChecksum::FileChecksum(FileChecksum&&) noexcept = default;
FileChecksum& FileChecksum::operator=(FileChecksum&&) noexcept = default;
// Defaulted here, where `State` is complete, as `unique_ptr` needs to destroy it.
FileChecksum::~FileChecksum() = default;

void FileChecksum::add(std::string_view bytes) {
    XXH3_128bits_update(&state_->hash, bytes.data(), bytes.size());
}

fl::ustring FileChecksum::text() const {
    const XXH128_hash_t hash = XXH3_128bits_digest(&state_->hash);
    char text[2 * sizeof hash + 1];
    // Leading zeros are kept, so the text always has 32 digits.
    std::snprintf(text, sizeof text, "%016" PRIx64 "%016" PRIx64, hash.high64, hash.low64);
    return fl::i18n::to_ustring(text);
}

} // namespace foundation::crypto
