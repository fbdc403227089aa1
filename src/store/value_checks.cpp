/*
 * Checks single import values. The date, digit and code shapes are plain predicates, and
 * textProblem returns the reason a text column is refused, or an empty string when it passes.
 */
#include "store/value_checks.h"

#include "store/messages.h"
#include "text/cp949.h"
#include "text/dates.h"

#include <algorithm>

namespace moxe::store {

bool isValidDate(std::string_view s) {
    const auto day = text::parseYyyymmdd(s);
    return day && day->year() >= std::chrono::year(1900);
}

bool isDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isCode(std::string_view s) {
    if (s.empty() || s.size() > 10)
        return false;
    // A code is all digits or all asterisks, never a mix: "12*" fails both tests.
    return isDigits(s) || std::all_of(s.begin(), s.end(), [](char c) { return c == '*'; });
}

std::string textProblem(std::string_view col, std::string_view v, std::size_t maxBytes) {
    if (v.empty())
        return msg::empty(col);
    for (unsigned char c : v)
        if (c < 0x20 || c == 0x7F)
            return msg::controlChar(col);
    std::string cp;
    if (!text::tryFromUtf8(v, cp))
        return msg::notCp949(col);
    // The limit counts CP949 bytes, so a Hangul syllable costs two bytes here, against three in
    // UTF-8.
    if (cp.size() > maxBytes)
        return msg::tooLong(col, maxBytes);
    return {};
}

} // namespace moxe::store
