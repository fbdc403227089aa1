/*
 * Checks browser input with pure functions that return either the value or a Refusal carrying
 * Korean text. A survey key needs a real calendar date and a decimal serial that fits int32.
 * Search parameters must be one of a few words or valid dates. The login body must be a JSON
 * object with two strings. Login values that no account could hold still parse, with `possible`
 * set to false.
 */
#include "web/params.h"

#include "text/cp949.h"
#include "web/texts.h"

#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>

namespace moxe::web {
namespace {

bool allDigits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Only called on checked digit strings of two or four characters, so from_chars cannot fail or
// overflow here.
unsigned number(std::string_view digits) {
    unsigned v = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), v);
    return v;
}

// A date parameter: absent gives the default, empty leaves the end open.
std::optional<std::string> dateParam(const std::optional<std::string>& v, const std::string& def) {
    if (!v)
        return def;
    // Any other value, such as 2024-03-01 or 20240230, gives nullopt, which parseSurveyQuery turns
    // into a refusal.
    if (v->empty() || isCalendarDate(*v))
        return *v;
    return std::nullopt;
}

} // namespace

bool isCalendarDate(std::string_view s) {
    if (s.size() != 8 || !allDigits(s))
        return false;
    const std::chrono::year_month_day d{std::chrono::year{static_cast<int>(number(s.substr(0, 4)))},
                                        std::chrono::month{number(s.substr(4, 2))},
                                        std::chrono::day{number(s.substr(6, 2))}};
    // ok() checks the day against the month length, leap years included: 20240229 passes, 20230229
    // fails, and months 00 or 13 fail.
    return d.ok();
}

Parsed<SurveyKey> parseSurveyKey(std::string_view workDate, std::string_view serial) {
    if (!isCalendarDate(workDate))
        return Refusal{texts::badWorkDate()};
    std::int32_t seq = 0;
    // The size limit keeps the serial to ten digits, and from_chars then refuses ten-digit values
    // above 2147483647; leading zeros are accepted, so 0007 becomes 7.
    if (!allDigits(serial) || serial.size() > 10 ||
        std::from_chars(serial.data(), serial.data() + serial.size(), seq).ec != std::errc{})
        return Refusal{texts::badSerial()};
    return SurveyKey{std::string(workDate), seq};
}

Parsed<SurveyQuery> parseSurveyQuery(const SurveyQueryInput& in, const std::string& defaultFrom,
                                     const std::string& defaultTo) {
    SurveyQuery q;
    if (in.by && *in.by != "start" && *in.by != "end")
        return Refusal{texts::badDateKind()};
    // by=end gives the service's date kind "1"; an absent by or by=start gives "0".
    q.kind = in.by && *in.by == "end" ? "1" : "0";
    auto from = dateParam(in.from, defaultFrom);
    auto to = dateParam(in.to, defaultTo);
    if (!from || !to)
        return Refusal{texts::badSearchDate()};
    q.from = *from;
    q.to = *to;
    if (!in.state || *in.state == "all")
        q.state = "*";
    else if (*in.state == "Y" || *in.state == "N")
        q.state = *in.state;
    else
        return Refusal{texts::badState()};
    return q;
}

Parsed<LoginRequest> parseLogin(std::string_view body) {
    // With exceptions off, malformed JSON yields a discarded value instead of throwing.
    const nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return Refusal{texts::badLoginBody()};
    auto user = doc.find("user");
    auto password = doc.find("password");
    if (user == doc.end() || password == doc.end() || !user->is_string() || !password->is_string())
        return Refusal{texts::badLoginBody()};
    LoginRequest r;
    r.user = user->get<std::string>();
    r.password = password->get<std::string>();
    // The 20-byte limit counts CP949 bytes, so a user ID of ten Hangul syllables at two bytes each
    // fits but eleven do not; a user ID that does not convert to CP949 is not possible.
    r.possible = !r.user.empty() && !r.password.empty() && r.password.size() <= 256 &&
                 r.password.find('\0') == std::string::npos &&
                 text::tryFromUtf8(r.user, r.userCp949) && r.userCp949.size() <= 20;
    for (char c : r.user)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            r.possible = false;
    // Only a possible request carries a CP949 user ID.
    if (!r.possible)
        r.userCp949.clear();
    return r;
}

} // namespace moxe::web
