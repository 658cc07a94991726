#include "foundation/Crypto.hpp"

#include "foundation/FileStream.hpp"

#include <openssl/evp.h>

#include <limits>
#include <stdexcept>

namespace foundation::crypto {
namespace {

/// Looking an algorithm up costs more than the digest of a small file, so each is fetched once and kept
/// for the life of the process.
const EVP_MD* algorithmNamed(const char* name) {
    static EVP_MD* const sha512 = EVP_MD_fetch(nullptr, "SHA512", nullptr);
    static EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    const std::string_view wanted(name);
    return wanted == "SHA512" ? sha512 : wanted == "MD5" ? md5 : nullptr;
}

} // namespace

IncrementalDigest::IncrementalDigest(const char* algorithm)
    : algorithm_(algorithm), context_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
    const EVP_MD* const type = algorithmNamed(algorithm);
    check(context_ && type != nullptr ? EVP_DigestInit_ex(context_.get(), type, nullptr) : 0);
}

IncrementalDigest::IncrementalDigest(IncrementalDigest&&) noexcept = default;
IncrementalDigest& IncrementalDigest::operator=(IncrementalDigest&&) noexcept = default;
IncrementalDigest::~IncrementalDigest() = default;

void IncrementalDigest::add(std::string_view bytes) {
    check(EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()));
}

Bytes IncrementalDigest::finish() {
    Bytes digest(EVP_MD_CTX_get_size(context_.get()));
    check(EVP_DigestFinal_ex(context_.get(), digest.data(), nullptr));
    return digest;
}

void IncrementalDigest::check(int result) const {
    if (result != 1) {
        throw std::runtime_error(std::string("OpenSSL cannot compute a digest with ") + algorithm_);
    }
}

Bytes DigestEngine::computeDigest(const Bytes& bytes) const {
    IncrementalDigest digest = begin();
    digest.add({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    return digest.finish();
}

Bytes DigestEngine::computeDigest(std::istream& input) const {
    IncrementalDigest digest = begin();
    fl::filesystem::for_each_chunk(input, [&](std::string_view chunk) { digest.add(chunk); });
    return digest.finish();
}

std::string utils::base64Encode(std::span<const std::uint8_t> bytes) {
    std::string text((bytes.size() + 2) / 3 * 4, '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                    static_cast<int>(bytes.size()));
    return text;
}

std::optional<Bytes> utils::base64Decode(std::string_view text) {
    if (text.size() % 4 != 0 || text.size() > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    Bytes bytes(text.size() / 4 * 3);
    const int decoded = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
    if (decoded < 0) {
        return std::nullopt;
    }
    // The decoder counts padding as bytes, and ignores bits that the last digit has to spare: only the text
    // that encoding gives again is the Base64 of these bytes.
    bytes.resize(bytes.size() - (text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0));
    return base64Encode(bytes) == text ? std::optional(std::move(bytes)) : std::nullopt;
}

} // namespace foundation::crypto
