// What the command-line programs show on a terminal: aligned tables, grouped counts, and
// outside values that can never act on the terminal.
#include "cli/table_output.h"
#include "cli/terminal_text.h"
#include "text/cp949.h"

#include <gtest/gtest.h>

namespace moxe::cli {
namespace {

TEST(TerminalText, ControlCharactersAreShownEscaped) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"설문 abc", "설문 abc"},
        {"a\x1b[2Jb", "a\\x1B[2Jb"},
        {"\x07\x7f\t\r\n", "\\x07\\x7F\\x09\\x0D\\x0A"},
        {"\xc2\x9b"
         "31m",
         "\\u009B31m"},             // the C1 form of ESC [
        {"\xff\xc3", "\\xFF\\xC3"}, // not UTF-8
        {"C:\\Temp", "C:\\Temp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(terminalSafe(c.in), c.out) << c.in;
}

TEST(TerminalText, CountsAreGroupedByThousands) {
    EXPECT_EQ(grouped(0), "0");
    EXPECT_EQ(grouped(999), "999");
    EXPECT_EQ(grouped(1000), "1,000");
    EXPECT_EQ(grouped(1234567), "1,234,567");
    EXPECT_EQ(grouped(-1234567), "-1,234,567");
}

TEST(TableOutput, ColumnsAlignByTerminalWidth) {
    const std::vector<std::vector<std::string>> rows = {
        {text::cp949("설문"), "n"},
        {"ab", text::cp949("1·2")},
        {text::cp949("가")},
    };
    EXPECT_EQ(renderTable(rows, {Align::left, Align::right}), "설문    n\n"
                                                              "ab    1·2\n"
                                                              "가\n");
}

} // namespace
} // namespace moxe::cli
