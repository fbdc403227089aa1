#pragma once
// Byte-level helpers for CP949 text: lengths, widths and cuts count bytes, and a Hangul
// syllable takes two of them (a lead byte 0x81..0xFE and a trail byte).
#include <cstddef>
#include <string>
#include <string_view>

namespace moxe::text {

// True for a byte that starts a two-byte CP949 character.
constexpr bool isLeadByte(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}

// Removes every byte up to and including 0x20 (blanks and control characters) at both ends.
std::string_view trim(std::string_view s);
// The same at the start only, or at the end only.
std::string_view trimLeft(std::string_view s);
std::string_view trimRight(std::string_view s);
inline std::string trimmed(std::string_view s) {
    return std::string(trim(s));
}

// The first `maxBytes` bytes of `s`, shortened by one more byte when the cut would split a
// two-byte character: a cut never leaves half a syllable behind.
std::string_view cutBytes(std::string_view s, std::size_t maxBytes);

// Columns the text takes in a fixed-pitch terminal or font: one per ASCII byte, two per
// two-byte character (which is also its byte count in CP949).
std::size_t displayWidth(std::string_view cp949);

// Upper-cases the bytes a..z wherever they stand, the trail byte of a two-byte CP949
// character too (so both sides of a comparison fold alike, and UTF-8 text folds right as
// well); every other byte is kept.
std::string asciiUpper(std::string_view s);

// Lower-cases ASCII letters A..Z only, likewise.
std::string asciiLower(std::string_view s);
// Byte-for-byte comparison after ASCII upper-casing of both sides.
bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b);

} // namespace moxe::text
