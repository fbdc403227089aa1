/*
 * Checks IniFile parsing and lookups against Windows profile behaviour, and checks parseInt32
 * against a table of accepted and rejected texts.
 */
#include "platform/ini_file.h"
#include "support/temp_root.h"

#include <gtest/gtest.h>

using moxe::platform::IniFile;
using moxe::platform::parseInt32;

// Section and key lookups ignore case, values lose surrounding blanks and quotes, and a value that
// is not wholly an integer gives the default.
TEST(Ini, ProfileSemantics) {
    auto ini = IniFile::fromText("; comment\r\n[delm_moxeprj]\r\n TMAX_HOST_ADDR = 127.0.0.1 \r\n"
                                 "tmax_host_port=8888\r\nBAD=12x\r\n[Skin]\r\nSKIN=\"blue.skn\"\r\n"
                                 "[Other]\r\n");
    // Sections keep file order and their written case, and a section with no keys is still listed.
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"delm_moxeprj", "Skin", "Other"}));
    EXPECT_EQ(ini.readString("DELM_MOXEPRJ", "tmax_host_addr", ""), "127.0.0.1");
    EXPECT_EQ(ini.readInteger("DELM_MOXEPRJ", "TMAX_HOST_PORT", -1), 8888);
    EXPECT_EQ(ini.readInteger("DELM_MOXEPRJ", "BAD", -1), -1);
    EXPECT_EQ(ini.readInteger("DELM_MOXEPRJ", "MISSING", 3), 3);
    EXPECT_EQ(ini.readString("skin", "skin", ""), "blue.skn");
    EXPECT_EQ(ini.readString("Nowhere", "SKIN", "def"), "def");
    EXPECT_TRUE(ini.sectionExists("OTHER"));
}

// A file that does not exist is read as empty and does not throw.
TEST(Ini, MissingFileGivesDefaults) {
    IniFile ini(std::filesystem::path("/nonexistent/moxe.ini"));
    EXPECT_TRUE(ini.sections().empty());
    EXPECT_EQ(ini.readString("Skin", "SKIN", ""), "");
}

// Hexadecimal takes a 0x or $ prefix and is read as a 32-bit pattern, so 0xFFFFFFFF is -1, while
// decimal 2147483648 is out of range.
TEST(Ini, IntegersAsWindowsReadsThem) {
    struct Case {
        const char* in;
        std::optional<int32_t> out;
    } cases[] = {
        {"12", 12},
        {" 12 ", 12},
        {"-3", -3},
        {"+3", 3},
        {"0x1F", 31},
        {"$1f", 31},
        {"-0x10", -16},
        {"0xFFFFFFFF", -1},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"1.5", std::nullopt},
        {"99999999999", std::nullopt},
        // One sign at most, and only in front of the digits.
        {"--5", std::nullopt},
        {"+-5", std::nullopt},
        {"-+5", std::nullopt},
        {"0x-5", std::nullopt},
        {"$-5", std::nullopt},
        {"- 5", std::nullopt},
        {"0x", std::nullopt},
        {"-", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseInt32(c.in), c.out) << c.in;
}
