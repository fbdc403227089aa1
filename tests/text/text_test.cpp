#include "text/bytes.h"
#include "text/cp949.h"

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
    EXPECT_EQ(toUtf8("A\xFF" "B"), "A\xEF\xBF\xBD" "B");
    EXPECT_EQ(toUtf8(std::string("\xB0", 1)), "\xEF\xBF\xBD"); // a lead byte cut off at the end
    std::string out;
    EXPECT_FALSE(tryFromUtf8("\xC3\x28", out));       // not UTF-8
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
    EXPECT_EQ(cutBytes(s, 19), cp949("가나다라마바사아자"));
    EXPECT_EQ(cutBytes("A" + s, 20), "A" + cp949("가나다라마바사아자"));
    EXPECT_EQ(cutBytes("abc", 20), "abc");
}

TEST(Bytes, AsciiCaseFoldingLeavesOtherBytes) {
    EXPECT_EQ(asciiUpper("delm_Moxeprj"), "DELM_MOXEPRJ");
    EXPECT_TRUE(equalsIgnoreAsciiCase("Skin", "SKIN"));
    EXPECT_FALSE(equalsIgnoreAsciiCase("Skin", "Skins"));
    EXPECT_EQ(displayWidth(cp949("가a")), 3u);
}
