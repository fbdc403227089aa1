#include "shared/formatting.h"

#include "text/cp949.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace moxe;
using namespace moxe::shared;

namespace {

struct Case {
    std::string in;
    std::string out;
};

TEST(SharedFormatting, DashByLengthPicksThePatternByLength) {
    const std::vector<Case> cases = {
        {"20080101", "2008-01-01"},
        {"021234567", "02-123-4567"},
        {"0212345678", "02-1234-5678"},
        {"0311234567", "031-123-4567"},
        {"01012345678", "010-1234-5678"},
        {"123456", "123-456"},
        {"1234561234567", "123456-1******"},
        // Position only: a ten-byte date with dashes does not start with 02.
        {"2008-01-01", "200-8-0-1-01"},
        {"02ab-cd-ef", "02-ab-c-d-ef"}, // "02" is all that selects 2-4-4, digits or not
        {"", ""},
        {"1234567", "1234567"},
        {"123456789012", "123456789012"},
        {"12345678901234", "12345678901234"},
        {std::string(5000, '9'), std::string(5000, '9')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.substr(0, 20));
        EXPECT_EQ(DashByLength(c.in), c.out);
    }
}

TEST(SharedFormatting, DashByPatternCutsByWidthsAndNeverReadsPastTheInput) {
    struct PatternCase {
        std::string in, pattern, out;
    };
    const std::vector<PatternCase> cases = {
        {"20080101", "4-2-2", "2008-01-01"},
        {"2008", "4-2-2", "2008--"},           // pieces past the end are empty
        {"20080", "4-2-2", "2008-0-"},         // and a piece at the end is short
        {"2008010199", "4-2-2", "2008-01-01"}, // bytes past the widths are dropped
        {"123", "6-7", "123-******"},          // masking without a seventh byte
        {"1234567", "6-7", "123456-7******"},
        {"abc", "x-2", "-ab"}, // a width that is no number counts as 0
        {"abc", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in + " / " + c.pattern);
        EXPECT_EQ(DashByPattern(c.in, c.pattern), c.out);
    }
}

TEST(SharedFormatting, RemoveDashesTrimsEveryPiece) {
    const std::vector<Case> cases = {
        {"2008-01-01", "20080101"},
        {"    -  -  ", ""}, // a date edit without a date
        {"20 08-01", "20 0801"},
        {"  20080101 \t", "20080101"},
        {"2008--01", "200801"},
        {"-", ""},
        {"", ""},
        {" 2008 - 01 - 01 ", "20080101"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(RemoveDashes(c.in), c.out);
    }
    // Many pieces in one text: no recursion depth to run out of.
    std::string many;
    for (int i = 0; i < 200000; ++i)
        many += "1 - ";
    EXPECT_EQ(RemoveDashes(many), std::string(200000, '1'));
}

TEST(SharedFormatting, RemoveCharNeverSplitsATwoByteCharacter) {
    // The trail byte of a Hangul syllable can equal an ASCII letter: 0xB0 0x41 is one syllable.
    const std::string syllable = "\xB0\x41";
    EXPECT_EQ(RemoveChar(syllable + "A" + syllable, 'A'), syllable + syllable);
    const std::string name = text::cp949("서 울-특별시");
    EXPECT_EQ(RemoveChar(name, '-'), text::cp949("서 울특별시"));
    EXPECT_EQ(RemoveChar("a,b , c", ','), "abc");
    // A stray lead byte does not swallow the separator after it.
    EXPECT_EQ(RemoveChar("\x81-1", '-'), "\x81"
                                         "1");
}

TEST(SharedFormatting, FormatCommaGroupsByThreesFromTheRight) {
    const std::vector<Case> cases = {
        {"1234567", "1,234,567"},
        {"1000", "1,000"},
        {"999", "999"},
        {"0", "0"},
        {"0001234", "0,001,234"},
        {"", ""},
        {"12.5", "1,2.5"},
        {"123456", "123,456"},
        {" 1234", " 1,234"}, // not trimmed: every byte counts
        {"-1234", "-1,234"},
        {"-123", "-123"},
        {"-123456", "-123,456"},
        {"-", "-"},
        {"2147483647", "2,147,483,647"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(FormatComma(c.in), c.out);
    }
    // A long text costs no stack depth.
    const std::string longText(300001, '1');
    const std::string formatted = FormatComma(longText);
    EXPECT_EQ(formatted.size(), longText.size() + 100000);
    EXPECT_EQ(formatted.substr(0, 6), "1,111,");
}

TEST(SharedFormatting, PostIncNumbersColumnsFromZero) {
    int col = 0;
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i)
        seen.push_back(PostInc(col));
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(col, 4);
}

} // namespace
