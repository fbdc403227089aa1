/*
 * Decodes UTF-8 one code point at a time with strict well-formedness checks. On that decoder it
 * builds a whole-text validator and a count of terminal columns. In that count, malformed bytes
 * count as replacement characters and East Asian wide ranges count double.
 */
#include "text/utf8.h"

namespace moxe::text {

namespace {

// Wide characters of the East Asian scripts: two terminal columns each.
bool isWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6);
}

} // namespace

std::optional<char32_t> nextCodePoint(std::string_view s, std::size_t& i) {
    const auto c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80)
        return c;
    std::size_t n;
    char32_t cp;
    // Lead bytes C0 and C1 could only start overlong two-byte forms, and F5 or above would pass
    // U+10FFFF, so the final branch refuses both.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 2;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 3;
        cp = c & 0x07;
    } else {
        return std::nullopt;
    }
    // i already points past the lead byte, so every refusal from here on advances exactly one
    // byte.
    if (s.size() - i < n)
        return std::nullopt;
    for (std::size_t k = 0; k < n; ++k) {
        const auto t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80)
            return std::nullopt;
        // Each trail byte adds six bits: E2 82 AC gives (2<<12)|(2<<6)|0x2C = 0x20AC.
        cp = (cp << 6) | (t & 0x3F);
    }
    // Three- and four-byte overlongs fall below their minimum values. Two-byte overlongs were
    // already excluded by the lead byte.
    if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
        return std::nullopt;
    i += n;
    return cp;
}

bool isUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();)
        if (!nextCodePoint(s, i))
            return false;
    return true;
}

std::size_t terminalColumns(std::string_view utf8) {
    std::size_t cols = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        // A malformed byte advances by one and counts as U+FFFD, one column wide.
        const char32_t c = nextCodePoint(utf8, i).value_or(0xFFFD);
        if (c >= 0x20 && c != 0x7F)
            cols += isWide(c) ? 2 : 1;
    }
    return cols;
}

} // namespace moxe::text
