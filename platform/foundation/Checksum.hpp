// The checksum that tells files apart at the speed at which they can be read: XXH3-128, as hexadecimal text.
//
// Info files and packages keep it, and a decision compares one taken here with one taken there, so every
// place that takes one goes through this. It is taken of bytes as they pass, so that it is of exactly the
// bytes that were read or written, and needs no read of its own.
#pragma once

#include "foundation/Text.hpp"

#include <memory>

namespace foundation::crypto {

class FileChecksum {
public:
    FileChecksum();
    FileChecksum(FileChecksum&&) noexcept;
    FileChecksum& operator=(FileChecksum&&) noexcept;
    ~FileChecksum();

    void add(std::string_view bytes);

    /// Of all the bytes added so far; more may follow.
    fl::ustring text() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace foundation::crypto
