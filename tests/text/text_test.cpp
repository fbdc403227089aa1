/*
 * Checks the text helpers on fixed inputs: CP949 conversion both ways, byte trimming and cutting,
 * ASCII case folding, UTF-8 validation, column counts and eight-digit dates.
 */
#include "text/bytes.h"
#include "text/cp949.h"
#include "text/dates.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

using namespace moxe::text;

TEST(Cp949, RoundTripsHangulAndAscii) {
    std::string cp = cp949("설문결과 통계 조회 (연령)");
    EXPECT_EQ(cp.size(), 25u); // 10 syllables x 2 + 5 ASCII bytes
    EXPECT_EQ(toUtf8(cp), "설문결과 통계 조회 (연령)");
    // The backslash must stay a backslash (a code page variant would turn it into a won sign).
    EXPECT_EQ(cp949("..\\data\\"), "..\\data\\");
}

TEST(Cp949, InvalidBytesBecomeReplacementCharacters) {
    EXPECT_EQ(toUtf8("A\xFF"
                     "B"),
              "A\xEF\xBF\xBD"
              "B");
    EXPECT_EQ(toUtf8(std::string("\xB0", 1)), "\xEF\xBF\xBD"); // a lead byte cut off at the end
    std::string out;
    EXPECT_FALSE(tryFromUtf8("\xC3\x28", out));         // not UTF-8
    EXPECT_FALSE(tryFromUtf8("\xF0\x9F\x98\x80", out)); // an emoji has no CP949 form
    EXPECT_EQ(fromUtf8("a\xF0\x9F\x98\x80z"), "a?z");
}

TEST(Bytes, TrimRemovesControlBytesAndBlanksAtBothEnds) {
    EXPECT_EQ(trim(" \t\r\n abc \x01"), "abc");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(trim("a b"), "a b");
}

TEST(Bytes, CutNeverSplitsATwoByteCharacter) {
    std::string s = cp949("가나다라마바사아자차카"); // 22 bytes
    EXPECT_EQ(cutBytes(s, 20), cp949("가나다라마바사아자차"));
    // At 19 the tenth syllable would end at byte 20, so 9 syllables (18 bytes) stay; with "A" in
    // front, 1 + 18 = 19 bytes fit and the tenth syllable would end at byte 21.
    EXPECT_EQ(cutBytes(s, 19), cp949("가나다라마바사아자"));
    EXPECT_EQ(cutBytes("A" + s, 20), "A" + cp949("가나다라마바사아자"));
    EXPECT_EQ(cutBytes("abc", 20), "abc");
}

TEST(Bytes, AsciiCaseFoldingLeavesOtherBytes) {
    EXPECT_EQ(asciiUpper("delm_Moxeprj"), "DELM_MOXEPRJ");
    EXPECT_TRUE(equalsIgnoreAsciiCase("Skin", "SKIN"));
    EXPECT_FALSE(equalsIgnoreAsciiCase("Skin", "Skins"));
    // A two-byte Hangul syllable counts two columns and "a" counts one.
    EXPECT_EQ(displayWidth(cp949("가a")), 3u);
}

TEST(Utf8, WellFormedOnly) {
    using moxe::text::isUtf8;
    EXPECT_TRUE(isUtf8("abc 설문 \xF0\x9F\x98\x80"));
    // In turn: two overlong forms, a surrogate, a code point above U+10FFFF, a cut sequence, a
    // lone continuation byte and a byte never used in UTF-8.
    for (const char* bad : {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                            "\xE1\x80", "\x80", "\xFF"})
        EXPECT_FALSE(isUtf8(bad)) << bad;
}

TEST(Utf8, TerminalColumnsCountWideCharactersTwice) {
    using moxe::text::terminalColumns;
    const struct {
        const char* utf8;
        std::size_t columns;
    } cases[] = {
        {"", 0}, {"abc", 3}, {"설문", 4}, {"·α", 2}, {"a\x1b[0m", 4}, {"\xFF", 1}, {"\xE1\x80", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(terminalColumns(c.utf8), c.columns) << c.utf8;
}

TEST(Dates, EightDigitsOfARealDay) {
    using namespace std::chrono;
    using moxe::text::parseYyyymmdd;
    using moxe::text::yyyymmdd;
    EXPECT_EQ(yyyymmdd(sys_days(year(2024) / February / 29)), "20240229");
    EXPECT_EQ(yyyymmdd(sys_days(year(2008) / December / 1)), "20081201");
    // Years below 1000 are padded to four digits.
    EXPECT_EQ(yyyymmdd(sys_days(year(987) / January / 2)), "09870102");
    EXPECT_EQ(parseYyyymmdd("20240229"), year(2024) / February / 29);
    EXPECT_EQ(parseYyyymmdd("20000229"), year(2000) / February / 29);
    // 2023 and 1900 are not leap years, while 2000 above is one as a multiple of 400; the rest are
    // impossible days or months, wrong lengths, separators, a sign and full-width digits.
    for (const char* bad : {"20230229", "19000229", "20240230", "20241301", "20240100", "2024010",
                            "2024-1-1", "+2024010", "202401011", "２０２４０１０１"})
        EXPECT_FALSE(parseYyyymmdd(bad)) << bad;
}
