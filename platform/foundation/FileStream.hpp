// Standard streams over UTF-16 paths, always binary.
#pragma once

#include "foundation/Filesystem.hpp"

#include <array>
#include <fstream>

namespace fl::filesystem {

class basic_ifstream : public std::ifstream {
public:
    explicit basic_ifstream(const basic_path& path) : std::ifstream(path.narrow(), std::ios::binary) {}
};

class basic_ofstream : public std::ofstream {
public:
    explicit basic_ofstream(const basic_path& path) : std::ofstream(path.narrow(), std::ios::binary) {}
};

/// Large enough to bypass a stream's own buffer, small enough to stay in the processor's cache.
using Chunk = std::array<char, std::size_t{64} * 1024>;

/// Hands the rest of `input` to `consume` piece by piece. A read that fails leaves `input.bad()` set.
template <class Consume>
void for_each_chunk(std::istream& input, Consume consume) {
    Chunk chunk;
    while (input.read(chunk.data(), chunk.size()).gcount() > 0) {
        consume(std::string_view(chunk.data(), input.gcount()));
    }
}

} // namespace fl::filesystem
