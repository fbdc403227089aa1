// Fuzz target: moxe-web's checks of what a browser sends. The first byte picks the check, the
// rest is its input: a survey key "WORKDATE/SERIAL", a query string "by=..&from=..", or a
// login body. Whatever the bytes, each check ends, and what it accepts keeps its promises.
#include "web/params.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace moxe::web;

// Turns a broken promise into std::abort so that the fuzzer records the input as a crash. A
// passing check does nothing.
void check(bool ok) {
    if (!ok)
        std::abort();
}

// An empty from or to counts as acceptable, and any other value must be a calendar date.
bool dateOrEmpty(const std::string& s) {
    return s.empty() || isCalendarDate(s);
}

void surveyKey(std::string_view in) {
    // The input splits at its first '/' into the work date and the serial. With no slash, the
    // whole input is the date and the serial is empty: "20240105/3" gives "20240105" and "3",
    // "abc" gives "abc" and "".
    const auto slash = in.find('/');
    auto r = parseSurveyKey(in.substr(0, slash),
                            slash == std::string_view::npos ? "" : in.substr(slash + 1));
    // An accepted key must carry a calendar date and a sequence of zero or more. A refusal must
    // carry a message.
    if (const auto* key = std::get_if<SurveyKey>(&r))
        check(isCalendarDate(key->workDate) && key->workSeq >= 0);
    else
        check(!std::get<Refusal>(r).message.empty());
}

void surveyQuery(std::string_view in) {
    SurveyQueryInput q;
    // Pairs split at '&', and each key splits from its value at the first '='. A pair without '='
    // gets an empty value, unknown keys are dropped and a repeated key keeps its last value:
    // "by=1&from&by=0" gives by "0" and from "".
    while (!in.empty()) {
        const auto amp = in.find('&');
        const std::string_view pair = in.substr(0, amp);
        in = amp == std::string_view::npos ? std::string_view{} : in.substr(amp + 1);
        const auto eq = pair.find('=');
        const std::string key(pair.substr(0, eq));
        const std::string value(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
        if (key == "by")
            q.by = value;
        else if (key == "from")
            q.from = value;
        else if (key == "to")
            q.to = value;
        else if (key == "state")
            q.state = value;
    }
    auto r = parseSurveyQuery(q, "20240101", "20240131");
    // Only an accepted query is checked, since a refusal is allowed for any input here.
    if (const auto* s = std::get_if<SurveyQuery>(&r))
        check((s->kind == "0" || s->kind == "1") && dateOrEmpty(s->from) && dateOrEmpty(s->to) &&
              (s->state == "*" || s->state == "Y" || s->state == "N"));
}

void login(std::string_view in) {
    auto r = parseLogin(in);
    // A login not marked possible is not checked.
    if (const auto* l = std::get_if<LoginRequest>(&r); l && l->possible)
        check(!l->user.empty() && !l->password.empty() && l->password.size() <= 256 &&
              l->userCp949.size() <= 20 && !l->userCp949.empty() &&
              l->password.find('\0') == std::string::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no selector byte.
    if (size == 0)
        return 0;
    const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
    // The first byte picks the check and is not part of the input: 0x05 gives 5 % 3 = 2, the
    // login.
    switch (data[0] % 3) {
    case 0:
        surveyKey(in);
        break;
    case 1:
        surveyQuery(in);
        break;
    default:
        login(in);
        break;
    }
    return 0;
}
