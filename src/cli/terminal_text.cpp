/*
 * Two helpers for terminal output. grouped formats an integer by passing its decimal text through
 * shared::FormatComma. terminalSafe walks the UTF-8 text one code point at a time, copying
 * printable ones as their original bytes and replacing control characters or invalid bytes with
 * visible escapes.
 */
#include "cli/terminal_text.h"

#include "shared/formatting.h"
#include "text/utf8.h"

#include <cstdio>
#include <optional>

namespace moxe::cli {

std::string grouped(std::int64_t n) {
    return shared::FormatComma(std::to_string(n));
}

std::string terminalSafe(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    char escaped[8];
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t start = i;
        const std::optional<char32_t> c = text::nextCodePoint(s, i);
        if (!c || *c < 0x20 || *c == 0x7F) {
            // An invalid sequence is shown only by its first byte, s[start], as in \xC3.
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(s[start]));
            out += escaped;
        } else if (*c >= 0x80 && *c <= 0x9F) {
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(*c));
            out += escaped;
        } else {
            // The original bytes from start to the advanced i are copied, so multi-byte characters
            // pass through unchanged.
            out.append(s.substr(start, i - start));
        }
    }
    return out;
}

} // namespace moxe::cli
