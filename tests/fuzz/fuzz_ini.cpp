// Fuzz target: INI text and the integers of its values. parseInt32 must agree with a plain
// reading of the grammar it documents; every section it lists must be found again by name,
// and no read may fail or throw.
#include "platform/ini_file.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

int digitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

// Blanks around, one optional sign, then decimal digits, or 0x / $ and hexadecimal digits;
// decimal within 32 bits, hexadecimal as a 32-bit pattern when positive.
std::optional<std::int32_t> reference(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20)
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20)
        s.remove_suffix(1);
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    } else if (s.size() > 1 && s[0] == '$') {
        base = 16;
        s.remove_prefix(1);
    }
    if (s.empty())
        return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        const int d = digitValue(c);
        if (d >= base)
            return std::nullopt;
        v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        if (v > 0xFFFFFFFFull)
            return std::nullopt;
    }
    if (negative)
        return v <= 0x80000000ull
                   ? std::optional(static_cast<std::int32_t>(-static_cast<std::int64_t>(v)))
                   : std::nullopt;
    if (v <= 0x7FFFFFFFull)
        return static_cast<std::int32_t>(v);
    if (base == 16)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace moxe::platform;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (parseInt32(text) != reference(text))
        std::abort();
    const IniFile ini = IniFile::fromText(text);
    for (const std::string& section : ini.sections()) {
        if (!ini.sectionExists(section))
            std::abort();
        // A key named like the section's first line exercises the key search.
        (void)ini.readString(section, section, "");
        const std::int32_t n = ini.readInteger(section, "KEY", 7);
        (void)n;
    }
    return 0;
}
