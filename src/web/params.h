#pragma once
// The values a browser sends, checked before anything is called: survey keys from the path,
// the survey search from the query string, the login body. Pure functions on texts, so they
// are fuzzed and tested without a server. Anything that does not parse is refused with the
// Korean reason (UTF-8) the API answers with 400.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace moxe::web {

// A refused value: the text for {"error": ...}.
struct Refusal {
    std::string message;
};

template <class T> using Parsed = std::variant<T, Refusal>;

// Eight digits naming a real calendar day (20240229 yes, 20240230 no).
bool isCalendarDate(std::string_view s);

struct SurveyKey {
    std::string workDate; // YYYYMMDD
    std::int32_t workSeq = 0;
};

// The key of /api/surveys/{workdate}/{serial}/...: a calendar date and a serial of decimal
// digits only, 0 to 2,147,483,647 (as moxe-stat takes it; a serial that no survey has is the
// service's "no survey", not a refusal).
Parsed<SurveyKey> parseSurveyKey(std::string_view workDate, std::string_view serial);

// /api/surveys?by=start|end&from=YYYYMMDD&to=YYYYMMDD&state=all|Y|N. Each parameter may be
// absent (nullopt): by start, from `defaultFrom`, to `defaultTo`, all states, as the picker
// opens. An empty from or to leaves that end open.
struct SurveyQuery {
    std::string kind = "0"; // the service's date kind: "0" start, "1" end
    std::string from, to;   // YYYYMMDD or empty (open)
    std::string state = "*";
};

struct SurveyQueryInput {
    std::optional<std::string> by, from, to, state;
};

Parsed<SurveyQuery> parseSurveyQuery(const SurveyQueryInput& in, const std::string& defaultFrom,
                                     const std::string& defaultTo);

// The body of POST /api/login: {"user": "...", "password": "..."}, both strings; anything
// else is refused. A user ID or password that no account can have (empty, a user ID that is
// not at most 20 CP949 bytes without control characters, a password over 256 bytes or with a
// NUL) parses with `possible` false: the API refuses it as a wrong login, without a call.
struct LoginRequest {
    std::string user;      // UTF-8 as sent
    std::string userCp949; // the same in CP949, for the request header
    std::string password;  // the bytes as sent
    bool possible = false;
};

Parsed<LoginRequest> parseLogin(std::string_view body);

} // namespace moxe::web
