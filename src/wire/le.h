#pragma once
// Little-endian integers in byte buffers: the wire's frames and the files of other formats
// (bitmaps) read them alike.
#include <cstdint>
#include <cstring>

namespace moxe::wire {

inline char* putU32(char* p, std::uint32_t v) noexcept {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 24)};
    std::memcpy(p, b, 4);
    return p + 4;
}

inline std::uint16_t getU16(const char* p) noexcept {
    unsigned char b[2];
    std::memcpy(b, p, 2);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

inline std::uint32_t getU32(const char* p) noexcept {
    unsigned char b[4];
    std::memcpy(b, p, 4);
    return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
           std::uint32_t{b[3]} << 24;
}

} // namespace moxe::wire
