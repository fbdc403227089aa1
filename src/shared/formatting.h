#pragma once
// Small text operations between the server's bare digit strings and what the windows show:
// dashes by a length-chosen pattern, dashes taken out again, thousands commas for counts, and
// the grid's column counter. Texts are CP949 byte strings; lengths and positions count bytes.
// None of these operations fails or throws.
#include <string>
#include <string_view>

namespace moxe::shared {

// The input with dashes inserted by the pattern its length selects:
//   6 -> 3-3, 8 -> 4-2-2 (dates), 9 -> 2-3-4, 10 -> 2-4-4 when it starts with "02" else 3-3-4,
//   11 -> 3-4-4, 13 -> 6-7 (the second part masked: its first character, then "******").
// Any other length returns the input unchanged. Only the length (and for length 10 the first
// two bytes) is examined; the bytes need not be digits.
std::string DashByLength(std::string_view text);

// The input cut into consecutive pieces of the pattern's widths ("4-2-2": widths 4, 2, 2),
// joined with single dashes. A piece past the end of the input is shorter or empty; bytes
// beyond the sum of the widths are dropped. A width that is not a number counts as 0. The
// pattern "6-7" masks its second piece as the input's seventh byte followed by "******".
std::string DashByPattern(std::string_view text, std::string_view pattern);

// The input split at every occurrence of `ch`, each piece trimmed (bytes up to 0x20 removed
// at both ends), the pieces joined with nothing between them. Without an occurrence the
// input comes back trimmed. The second byte of a two-byte character never counts as `ch`.
std::string RemoveChar(std::string_view text, char ch);

// RemoveChar with the dash: "2008-01-01" -> "20080101", " - - " -> "".
std::string RemoveDashes(std::string_view text);

// A comma before every third byte counted from the right, never at the start:
// "1234567" -> "1,234,567", "0001234" -> "0,001,234", "" -> "". The input is not trimmed and
// knows no decimal point ("12.5" -> "1,2.5"). A leading minus sign stays in front of the
// grouped rest ("-1234" -> "-1,234").
std::string FormatComma(std::string_view text);

// The counter's value before the call; the counter is one higher afterwards.
int PostInc(int& counter);

} // namespace moxe::shared
