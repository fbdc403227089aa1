#pragma once
// Conversion between the system's byte text (CP949, the Korean ANSI code page) and UTF-8.
// Every text of the program's core is a CP949 byte string; UTF-8 appears only at the edges
// (widgets, file names, terminals, JSON, CSV).
#include <string>
#include <string_view>

namespace moxe::text {

// CP949 bytes to UTF-8. Bytes that are not valid CP949 become U+FFFD; never throws.
std::string toUtf8(std::string_view cp949);

// UTF-8 to CP949. Returns false and leaves `out` unspecified when the input is not valid UTF-8
// or holds a character that CP949 cannot represent.
[[nodiscard]] bool tryFromUtf8(std::string_view utf8, std::string& out);

// UTF-8 to CP949; invalid or unrepresentable characters become '?'. Never throws.
std::string fromUtf8(std::string_view utf8);

// A fixed text of the system, written in the source as a UTF-8 literal: its CP949 bytes.
// Use it once per text, e.g. `static const std::string msg = text::cp949("...")`.
std::string cp949(std::string_view utf8Literal);

} // namespace moxe::text
