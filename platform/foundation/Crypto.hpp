// Digests and Base64, over OpenSSL.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace foundation::crypto {

using Bytes = std::vector<std::uint8_t>;

class DigestEngine {
public:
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
std::string base64Encode(const Bytes& bytes);
}

} // namespace foundation::crypto
