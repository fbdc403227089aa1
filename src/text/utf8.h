#pragma once
// UTF-8 as it arrives at the edges (import files, terminals): validation and the columns a
// text takes in a terminal.
#include <cstddef>
#include <optional>
#include <string_view>

namespace moxe::text {

// The code point that starts at s[i], moving i past it; nothing (and i one byte further) for a
// byte that does not start a well-formed sequence: an overlong form, a surrogate, a value past
// U+10FFFF or a sequence cut short. Requires i < s.size().
std::optional<char32_t> nextCodePoint(std::string_view s, std::size_t& i);

// Whether `s` is well-formed UTF-8 throughout.
bool isUtf8(std::string_view s);

// Terminal columns of a UTF-8 text: two for the wide characters of the East Asian scripts,
// none for control characters, one for everything else (a malformed byte shows as one
// replacement character). CP949 holds symbols (the middle dot, Greek and Cyrillic letters,
// box lines) that take two bytes but one terminal column, so CP949 byte counts misalign them.
std::size_t terminalColumns(std::string_view utf8);

} // namespace moxe::text
