#include "foundation/Crypto.hpp"

#include "foundation/FileStream.hpp"

#include <openssl/evp.h>

#include <memory>

namespace foundation::crypto {
namespace {

class Digest {
public:
    explicit Digest(const char* algorithm) : algorithm_(algorithm) {
        check(context_ ? EVP_DigestInit_ex(context_.get(), EVP_get_digestbyname(algorithm), nullptr) : 0);
    }

    void add(const void* data, std::size_t size) { check(EVP_DigestUpdate(context_.get(), data, size)); }

    Bytes finish() {
        Bytes digest(EVP_MD_CTX_get_size(context_.get()));
        check(EVP_DigestFinal_ex(context_.get(), digest.data(), nullptr));
        return digest;
    }

private:
    void check(int result) const {
        if (result != 1) {
            throw std::runtime_error(std::string("OpenSSL cannot compute a digest with ") + algorithm_);
        }
    }

    const char* algorithm_;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
};

} // namespace

Bytes DigestEngine::computeDigest(const Bytes& bytes) const {
    Digest digest(algorithm_);
    digest.add(bytes.data(), bytes.size());
    return digest.finish();
}

Bytes DigestEngine::computeDigest(std::istream& input) const {
    Digest digest(algorithm_);
    fl::filesystem::for_each_chunk(input,
                                   [&](std::string_view chunk) { digest.add(chunk.data(), chunk.size()); });
    return digest.finish();
}

std::string utils::base64Encode(const Bytes& bytes) {
    std::string text((bytes.size() + 2) / 3 * 4, '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                    static_cast<int>(bytes.size()));
    return text;
}

} // namespace foundation::crypto
