// The checks on what a browser sends, as tables: survey keys, the survey search, the login
// body, the session cookie.
#include "web/api.h"
#include "web/params.h"

#include <gtest/gtest.h>

namespace moxe::web {
namespace {

// Each row gives a date text, a serial text, whether parseSurveyKey accepts them and the workSeq
// expected. The rows cover leap days (20240229 passes, 20230229 fails), day 30 of February, month
// 13, seven digits, dashes, signs, leading zeros, a trailing space, hex, and the int32 edge where
// 2147483647 passes and 2147483648 fails.
TEST(WebParams, SurveyKeysAreCalendarDatesAndWholeSerials) {
    struct Case {
        const char *date, *serial;
        bool ok;
        std::int32_t seq;
    };
    for (const Case& c :
         {Case{"20240105", "1", true, 1}, Case{"20240229", "999", true, 999},
          Case{"20240105", "0", true, 0}, Case{"20240105", "007", true, 7},
          Case{"20240105", "2147483647", true, 2147483647}, Case{"20240230", "1", false, 0},
          Case{"20230229", "1", false, 0}, Case{"20241301", "1", false, 0},
          Case{"2024015", "1", false, 0}, Case{"2024-01-05", "1", false, 0},
          Case{"", "1", false, 0}, Case{"20240105", "-1", false, 0},
          Case{"20240105", "+1", false, 0}, Case{"20240105", "99999999999", false, 0},
          Case{"20240105", "2147483648", false, 0}, Case{"20240105", "", false, 0},
          Case{"20240105", "1 ", false, 0}, Case{"20240105", "0x1", false, 0}}) {
        // The result is a variant of SurveyKey or Refusal, and the streamed text names the failing
        // row.
        auto r = parseSurveyKey(c.date, c.serial);
        ASSERT_EQ(std::holds_alternative<SurveyKey>(r), c.ok) << c.date << " " << c.serial;
        if (c.ok)
            EXPECT_EQ(std::get<SurveyKey>(r).workSeq, c.seq);
        else
            EXPECT_FALSE(std::get<Refusal>(r).message.empty());
    }
}

// An absent field takes the picker's default: kind "0", the given from and to, and state "*". The
// by value "end" gives kind "1" and "start" gives "0". By values are case-sensitive, so "START"
// and "" are refused. Explicit empty dates stay empty instead of taking the defaults. State "all"
// becomes "*", while a literal "*" or a lower-case "y" is refused.
TEST(WebParams, SurveySearchTakesThePickersDefaultsAndRefusesTheRest) {
    using O = std::optional<std::string>;
    struct Case {
        SurveyQueryInput in;
        bool ok;
        const char *kind, *from, *to, *state;
    };
    const std::string defFrom = "20240101", defTo = "20240131";
    // N stands for a field the browser did not send.
    const auto N = std::nullopt;
    for (const Case& c :
         std::vector<Case>{{{N, N, N, N}, true, "0", "20240101", "20240131", "*"},
                           {{O("end"), O("20230101"), O("20231231"), O("Y")},
                            true,
                            "1",
                            "20230101",
                            "20231231",
                            "Y"},
                           {{O("start"), O(""), O(""), O("N")}, true, "0", "", "", "N"},
                           {{N, N, N, O("all")}, true, "0", "20240101", "20240131", "*"},
                           {{O("START"), N, N, N}, false, "", "", "", ""},
                           {{O(""), N, N, N}, false, "", "", "", ""},
                           {{N, O("20240230"), N, N}, false, "", "", "", ""},
                           {{N, N, O("2024013"), N}, false, "", "", "", ""},
                           {{N, N, N, O("*")}, false, "", "", "", ""},
                           {{N, N, N, O("y")}, false, "", "", "", ""}}) {
        // The default range is passed in, so every expected from and to in the rows is fixed.
        auto r = parseSurveyQuery(c.in, defFrom, defTo);
        ASSERT_EQ(std::holds_alternative<SurveyQuery>(r), c.ok) << c.in.by.value_or("-");
        // Refused rows carry empty expectations, and those are never compared.
        if (!c.ok)
            continue;
        const SurveyQuery& q = std::get<SurveyQuery>(r);
        EXPECT_EQ(q.kind, c.kind);
        EXPECT_EQ(q.from, c.from);
        EXPECT_EQ(q.to, c.to);
        EXPECT_EQ(q.state, c.state);
    }
}

// A body that is JSON with text user and password fields parses even when no account could match;
// such a request comes back with possible false. That covers an empty field, a tab, a NUL, a
// 21-byte user, a user of 22 CP949 bytes, a user with no CP949 form and a 257-character password.
// Extra keys and key order are accepted. Other shapes fail to parse: a numeric user, a missing
// field, an array, truncated JSON, an empty body and form encoding.
TEST(WebParams, LoginBodyIsAnObjectOfTwoTextsAndImpossibleAccountsAreMarked) {
    struct Case {
        std::string body;
        bool parses, possible;
    };
    for (const Case& c : std::vector<Case>{
             {R"({"user":"7059","password":"pw"})", true, true},
             {R"({"user":"가나다","password":" 비밀 "})", true, true},
             {R"({"password":"pw","user":"7059","extra":1})", true, true},
             {R"({"user":"","password":"pw"})", true, false},
             {R"({"user":"7059","password":""})", true, false},
             {R"({"user":"a\tb","password":"pw"})", true, false},
             {R"({"user":"123456789012345678901","password":"pw"})", true, false},
             {R"({"user":"가나다라마바사아자차카","password":"pw"})", true,
              false},                                          // 22 CP949 bytes
             {R"({"user":"😀","password":"pw"})", true, false}, // no CP949 form
             {R"({"user":"7059","password":"a\u0000b"})", true, false},
             {R"({"user":"7059","password":")" + std::string(257, 'x') + R"("})", true, false},
             {R"({"user":7059,"password":"pw"})", false, false},
             {R"({"user":"7059"})", false, false},
             {R"(["7059","pw"])", false, false},
             {R"({"user":"7059","password":"pw")", false, false},
             {"", false, false},
             {"user=7059&password=pw", false, false}}) {
        auto r = parseLogin(c.body);
        // The body is streamed so the failing row can be seen.
        ASSERT_EQ(std::holds_alternative<LoginRequest>(r), c.parses) << c.body;
        if (c.parses) {
            EXPECT_EQ(std::get<LoginRequest>(r).possible, c.possible) << c.body;
        }
    }
    // The user is kept converted to CP949, where three Hangul syllables take two bytes each,
    // giving 6.
    auto r = std::get<LoginRequest>(parseLogin(R"({"user":"가나다","password":" 비밀 "})"));
    EXPECT_EQ(r.password, " 비밀 "); // as typed: never trimmed
    EXPECT_EQ(r.userCp949.size(), 6u);
}

// The cookie name must match whole, so a prefix or suffix does not count. An empty value yields no
// token, and when the name repeats the first value wins.
TEST(WebParams, SessionCookieIsFoundAmongOthers) {
    struct Case {
        const char *header, *token;
    };
    for (const Case& c :
         {Case{"moxe_session=abc", "abc"}, Case{"a=1; moxe_session=abc; b=2", "abc"},
          Case{"moxe_sessionx=abc", ""}, Case{"xmoxe_session=abc", ""}, Case{"", ""},
          Case{"moxe_session=", ""}, Case{"moxe_session=a; moxe_session=b", "a"}})
        EXPECT_EQ(Api::sessionToken(c.header), c.token) << c.header;
}

} // namespace
} // namespace moxe::web
