// Fuzz target: the formatting operations. The input is a text, a NUL byte and a pattern (or
// a text alone). None of them fails, throws or reads past its input; FormatComma only adds
// a comma before every third byte, RemoveChar only removes bytes, DashByLength keeps a text of
// another length as it is.
#include "shared/formatting.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace moxe::shared;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view text = input.substr(0, nul);
    const std::string_view pattern =
        nul == std::string_view::npos ? std::string_view("4-2-2") : input.substr(nul + 1);

    // FormatComma adds a comma before every third byte from the right, after a leading minus.
    const std::string commas = FormatComma(text);
    const std::size_t digits = text.size() - (text.starts_with('-') ? 1 : 0);
    const auto countCommas = [](std::string_view s) {
        return std::count(s.begin(), s.end(), ',');
    };
    std::string withoutCommas = commas;
    withoutCommas.erase(std::remove(withoutCommas.begin(), withoutCommas.end(), ','),
                        withoutCommas.end());
    std::string textWithoutCommas(text);
    textWithoutCommas.erase(std::remove(textWithoutCommas.begin(), textWithoutCommas.end(), ','),
                            textWithoutCommas.end());
    if (withoutCommas != textWithoutCommas ||
        countCommas(commas) - countCommas(text) !=
            static_cast<std::ptrdiff_t>(digits == 0 ? 0 : (digits - 1) / 3))
        std::abort();

    const std::string dashed = DashByLength(text);
    const std::size_t n = text.size();
    const bool patterned = n == 6 || n == 8 || n == 9 || n == 10 || n == 11 || n == 13;
    if (!patterned && dashed != text)
        std::abort();

    if (DashByPattern(text, pattern).size() > text.size() + pattern.size() + 8 + 2 * pattern.size())
        std::abort();
    if (RemoveDashes(text).size() > text.size() ||
        RemoveChar(text, text.empty() ? 'x' : text[0]).size() > text.size())
        std::abort();
    return 0;
}
