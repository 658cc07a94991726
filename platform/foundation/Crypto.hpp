// Digests and Base64, over OpenSSL.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct evp_md_ctx_st;

namespace foundation::crypto {

using Bytes = std::vector<std::uint8_t>;

/// The digest of bytes that arrive piece by piece.
class IncrementalDigest {
public:
    IncrementalDigest(IncrementalDigest&&) noexcept;
    IncrementalDigest& operator=(IncrementalDigest&&) noexcept;
    ~IncrementalDigest();

    void add(std::string_view bytes);

    /// Ends the digest; after it only `add` on a fresh object makes sense.
    Bytes finish();

private:
    friend class DigestEngine;
    explicit IncrementalDigest(const char* algorithm);
    void check(int result) const;

    const char* algorithm_;
    std::unique_ptr<evp_md_ctx_st, void (*)(evp_md_ctx_st*)> context_;
};

class DigestEngine {
public:
    IncrementalDigest begin() const { return IncrementalDigest(algorithm_); }

    Bytes computeDigest(const Bytes& bytes) const;

    /// The digest of the rest of `input`. A read that fails leaves `input.bad()` set.
    Bytes computeDigest(std::istream& input) const;

private:
    friend class CryptoEngine;
    explicit DigestEngine(const char* algorithm) : algorithm_(algorithm) {}

    const char* algorithm_;
};

class CryptoEngine {
public:
    static DigestEngine createMD5DigestEngine() { return DigestEngine("MD5"); }
    static DigestEngine createSHA512DigestEngine() { return DigestEngine("SHA512"); }
};

namespace utils {
std::string base64Encode(std::span<const std::uint8_t> bytes);

/// The bytes whose Base64, as `base64Encode` writes it, is exactly `text`; nothing for any other text.
std::optional<Bytes> base64Decode(std::string_view text);
} // namespace utils

} // namespace foundation::crypto
