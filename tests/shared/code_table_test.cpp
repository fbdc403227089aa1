/*
 * Tests LoadCodeCombo, which reads a fixed-column code table from the data folder beside the bin
 * folder. It replaces the caller's list with the qualifying entries, optionally led by an
 * all-entry, and fills a combo box. FindCodeName lookups and the installed tables are checked too.
 * RecordingBox captures the box calls, so tests see that a load clears the box, adds each name,
 * then selects the first silently. They also see that a failed load never touches the box.
 */
#include "shared/code_table.h"

#include "platform/io_error.h"
#include "support/temp_root.h"
#include "text/cp949.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

using namespace moxe;
using namespace moxe::shared;
namespace fs = std::filesystem;

namespace {

// Records every call, so a test sees whether and how the box was touched.
class RecordingBox : public CodeComboBox {
public:
    // Clearing also empties items, so items mirrors what a box would show after the recorded
    // calls.
    void clear() override {
        calls.push_back("clear");
        items.clear();
    }
    void addItem(const std::string& cp949) override {
        calls.push_back("add " + cp949);
        items.push_back(cp949);
    }
    void selectFirstSilently() override { calls.push_back("select 0 silently"); }
    // Counts the items added since the last clear, or those a test preset.
    int count() const override { return static_cast<int>(items.size()); }

    std::vector<std::string> calls;
    std::vector<std::string> items;
};

} // namespace

namespace moxe::shared {
// Readable failure output: the texts as UTF-8.
void PrintTo(const TZ0xxRec& r, std::ostream* os) {
    *os << "{" << text::toUtf8(r.Name) << " | " << text::toUtf8(r.Code) << " | " << r.Attr1 << " "
        << r.Attr2 << " " << r.Attr3 << " " << r.Attr4 << " | " << r.UseYN << "}";
}
} // namespace moxe::shared

namespace {

// Converts a UTF-8 literal to the CP949 bytes that the tables and the box use.
std::string k(const char* utf8) {
    return text::cp949(utf8);
}

// A code table line in its fixed columns (name 1-40, code 41-50, attributes 51-90, flag 91).
std::string record(const std::string& cp949Name, const std::string& code, char flag = 'Y',
                   const std::string& attr1 = "") {
    // pad cuts or blank-fills to exactly w bytes, so every record is 91 bytes: 40 name, 10 code,
    // 10 attr1, 30 blanks, then the flag.
    auto pad = [](std::string s, std::size_t w) {
        s.resize(w, ' ');
        return s;
    };
    return pad(cp949Name, 40) + pad(code, 10) + pad(attr1, 10) + std::string(30, ' ') + flag;
}

// Builds an expected record with empty attributes, matching lines whose attribute columns are
// blank; all-entries use useYN "".
TZ0xxRec entry(const std::string& name, const std::string& code, const std::string& useYN = "Y") {
    TZ0xxRec r;
    r.Name = name;
    r.Code = code;
    r.UseYN = useYN;
    return r;
}

std::vector<std::string> names(const TZ0xxArray& list) {
    std::vector<std::string> out;
    for (const auto& r : list)
        out.push_back(r.Name);
    return out;
}

// A root whose bin folder is the working directory, so "..\data\" is <root>/data.
class SharedCodeTableTest : public ::testing::Test {
protected:
    // The working directory is the bin folder for the whole test, so "..\data\" reaches this
    // root's data folder.
    SharedCodeTableTest() : root(false) { root.enterBin(); }
    fs::path data(const std::string& name) const { return root.path() / "data" / name; }
    void write(const std::string& name, const std::string& bytes) {
        test::writeFile(data(name), bytes);
    }
    test::TempRoot root;
};

TEST_F(SharedCodeTableTest, LoadsTheQualifyingLinesOfAHangulFixture) {
    fs::create_directories(root.path() / "data");
    fs::copy_file(fs::path(MOXE_SHARED_TEST_DATA) / "mixed.dat", data("mixed.dat"));
    // The list starts with an unrelated entry to show that a load replaces the list instead of
    // appending to it.
    TZ0xxArray list = {entry("old", "9")};
    RecordingBox box;
    LoadCodeCombo("mixed", list, k("전체"), box);

    // busan's four attributes come from the 40 attribute columns, ten bytes each.
    TZ0xxRec busan = entry(k("부산"), "02");
    busan.Attr1 = "A1";
    busan.Attr2 = "A2";
    busan.Attr3 = "A3";
    busan.Attr4 = "A4";
    // In CP949 a Hangul syllable takes two bytes. "A" plus nine syllables is 19 bytes, and a tenth
    // would pass 20. Ten syllables alone are exactly 20 bytes and are kept.
    const TZ0xxArray expected = {
        // The all-entry's asterisks follow the last code (3 bytes), not the longest (10).
        entry(k("전체"), "***", ""), entry(k("서울"), "01"),
        busan, // leading blanks trimmed before the columns are counted
        // Names longer than 20 bytes end at the last whole syllable.
        entry(k("가나다라마바사아자차"), "10"), entry(k("A가나다라마바사아자"), "11"),
        entry(k("울산"), "ABCDEFGHIJ"), // bytes after column 91 ignored
        entry(std::string("\x80\xff\0abc", 6), "12"),
        entry(k("세종"), "077"), // last line without a line end
    };
    EXPECT_EQ(list, expected);
    // Skipped: blank lines, flags y and N, a 90-byte line, a line shifted by its blanks.
    std::vector<std::string> calls = {"clear"};
    // The box receives exactly the list's names in order, after one clear and before the silent
    // selection.
    for (const auto& r : expected)
        calls.push_back("add " + r.Name);
    calls.push_back("select 0 silently");
    EXPECT_EQ(box.calls, calls);
}

// The all-entry's code has one asterisk per byte of the last loaded code, so "01" gives "**". It
// has four when no line loads, and none when the last code is empty. A name of only blanks and
// tabs means no all-entry. Otherwise the name keeps its outer blanks and is cut like table names:
// "A" plus twelve syllables, 25 bytes, becomes "A" plus nine, 19 bytes.
TEST_F(SharedCodeTableTest, AllEntryAndEmptyFiles) {
    struct Case {
        const char* label;
        std::string file;
        std::string allEntry;
        TZ0xxArray list;
    };
    const std::string seoul = record(k("서울"), "01") + "\r\n";
    const std::vector<Case> cases = {
        {"worked example", seoul, k("전체"), {entry(k("전체"), "**", ""), entry(k("서울"), "01")}},
        {"empty file with all-entry", "", k("전체"), {entry(k("전체"), "****", "")}},
        {"empty file without all-entry", "", "", {}},
        {"no qualifying line", record("x", "1", 'N') + "\r\n", "", {}},
        {"blank all-entry is none", seoul, " \t ", {entry(k("서울"), "01")}},
        {"outer blanks kept",
         seoul,
         k(" 전체 "),
         {entry(k(" 전체 "), "**", ""), entry(k("서울"), "01")}},
        {"all-entry cut at a whole syllable",
         seoul,
         k("A모든지역모든지역모든지역"),
         {entry(k("A모든지역모든지역모"), "**", ""), entry(k("서울"), "01")}},
        {"empty last code",
         record("a", "12345") + "\r\n" + record("b", "") + "\r\n",
         "*",
         {entry("*", "", ""), entry("a", "12345"), entry("b", "")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        write("T.dat", c.file);
        TZ0xxArray list = {entry("a", "1"), entry("b", "2"), entry("c", "3"), entry("d", "4")};
        RecordingBox box;
        // The box starts with a stale item that the load must clear.
        box.items = {"stale"};
        LoadCodeCombo("T", list, c.allEntry, box);
        EXPECT_EQ(list, c.list);
        EXPECT_EQ(box.items, names(c.list)); // nothing of the earlier load stays
        // The selection counts only if it is the very last call.
        const bool selected = !box.calls.empty() && box.calls.back() == "select 0 silently";
        EXPECT_EQ(selected, !c.list.empty()); // an empty box keeps no selection
    }
}

// ".dat" is appended only when the name has no full stop, so "codes" reads codes.dat while
// "codes." and "codes.lst" are used as given. One CodeItemList is reused, each load replacing its
// items. currentIndex is 0 after a load with items and -1 after an empty one.
TEST_F(SharedCodeTableTest, FileNameGetsDatOnlyWithoutAFullStop) {
    write("codes.dat", record("dat", "1") + "\r\n");
    write("codes.lst", record("lst", "1") + "\r\n");
    write("codes.", record("dot", "1") + "\r\n");
    TZ0xxArray list;
    CodeItemList box;
    LoadCodeCombo("codes", list, "", box);
    EXPECT_EQ(box.items(), std::vector<std::string>{"dat"});
    EXPECT_EQ(box.currentIndex(), 0);
    LoadCodeCombo("codes.lst", list, "", box);
    EXPECT_EQ(box.items(), std::vector<std::string>{"lst"});
    LoadCodeCombo("codes.", list, "", box);
    EXPECT_EQ(box.items(), std::vector<std::string>{"dot"});
    write("empty.dat", "");
    LoadCodeCombo("empty", list, "", box);
    EXPECT_EQ(box.count(), 0);
    EXPECT_EQ(box.currentIndex(), -1);
}

// Lines that do not fit the layout are skipped: a megabyte of blanks, a line of half characters,
// and nul bytes with stray carriage returns. A record followed by a megabyte of junk still loads,
// and a name ending in a lone lead byte is kept byte for byte.
TEST_F(SharedCodeTableTest, HugeLinesAndStrayBytesDoNotHurt) {
    std::string file;
    file += std::string(1 << 20, ' ') + "\r\n";                       // a megabyte of blanks
    file += record("long", "1") + std::string(1 << 20, 'x') + "\r\n"; // junk after the flag
    file += std::string(1 << 20, '\xB0') + "\r\n";                    // half characters
    file += std::string("\0\0\0\r\r\n", 6);
    file += record("\xB0\x41\xB0", "2") + "\r\n"; // a name ending in a lone lead byte
    write("big.dat", file);
    TZ0xxArray list;
    RecordingBox box;
    LoadCodeCombo("big", list, "", box);
    EXPECT_EQ(list, (TZ0xxArray{entry("long", "1"), entry("\xB0\x41\xB0", "2")}));
}

// The failures are an absent file, a folder in the file's place, and a link to /proc/self/mem that
// opens but fails on read, giving "I/O error 5". None of them reaches the box. With an all-entry,
// the list already holds only that entry, with "****" since no code was read. Without one, the
// caller's list stays as it was.
TEST_F(SharedCodeTableTest, FailureLeavesTheBoxAlone) {
    struct Case {
        const char* label;
        std::string name;
        std::string message;
    };
    fs::create_directories(data("Folder.dat"));
    fs::create_symlink("/proc/self/mem", data("Broken.dat")); // opens, then fails to read
    std::vector<Case> cases = {
        {"missing file", "Missing", "File not found"},
        {"a folder in its place", "Folder", "File access denied"},
        {"read error", "Broken", "I/O error 5"},
    };
    for (const auto& c : cases) {
        for (bool withAll : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (withAll ? " with all-entry" : ""));
            const TZ0xxArray before = {entry("a", "1"), entry("b", "2")};
            TZ0xxArray list = before;
            RecordingBox box;
            try {
                LoadCodeCombo(c.name, list, withAll ? k("전체") : "", box);
                ADD_FAILURE() << "no error";
            } catch (const platform::IoError& e) {
                EXPECT_EQ(std::string(e.what()), c.message);
            }
            EXPECT_TRUE(box.calls.empty());
            // What this load made stays (the all-entry); with nothing made the list is kept.
            if (withAll)
                EXPECT_EQ(list, (TZ0xxArray{entry(k("전체"), "****", "")}));
            else
                EXPECT_EQ(list, before);
        }
    }
}

// Without a data folder the path cannot be resolved, which reports "Invalid filename" rather than
// "File not found". "Z076.dat" already has a full stop, so nothing is appended.
TEST(SharedCodeTableFolder, MissingDataFolderIsAnInvalidFilename) {
    test::TempRoot root(false);
    root.enterBin();
    TZ0xxArray list;
    RecordingBox box;
    try {
        LoadCodeCombo("Z076.dat", list, "", box);
        ADD_FAILURE() << "no error";
    } catch (const platform::IoError& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid filename");
    }
    EXPECT_TRUE(box.calls.empty());
}

// FindCodeName searches only the first count entries and compares codes byte for byte, so case and
// blanks matter. "99" sits at index 4: a count of 4 misses it, while 500 is accepted and finds it.
// Counts of zero or below find nothing. Of the two "01" codes the earlier wins, and with count 1
// only "**" is checked.
TEST(SharedCodeTable, FindCodeNameComparesBytesWithinCount) {
    const TZ0xxArray list = {entry(k("전체"), "**", ""), entry(k("서울"), "01"), entry("ab", "ab"),
                             entry("dup", "01"), entry("last", "99")};
    struct Case {
        std::string code;
        int count;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"01", 5, k("서울")}, {"**", 5, k("전체")}, {"01", 2, k("서울")}, {"01", 1, ""},
        {"AB", 5, ""},        {"ab ", 5, ""},       {" 01", 5, ""},       {"01", 0, ""},
        {"99", 4, ""},        {"99", 5, "last"},    {"99", 500, "last"},  {"01", -1, ""},
        {"", 5, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code + " / " + std::to_string(c.count));
        EXPECT_EQ(FindCodeName(c.code, list, c.count), c.name);
    }
}

// The installation's tables: other parts rely on these codes (docs/code-tables.md).
TEST(SharedInstalledCodeTables, HoldTheDocumentedCodes) {
    // Unlike the other tests, this root is built with its default argument, and the tables are
    // read from its data folder.
    test::TempRoot root;
    root.enterBin();
    struct Table {
        const char* file;
        const char* allEntry;
        std::vector<std::string> codes;
        std::vector<const char*> namesUtf8; // checked where given
    };
    const std::vector<Table> tables = {
        {"Z074.dat",
         "",
         {"1", "2", "3", "4", "5", "6"},
         {"고객", "상담원", "대리점", "습득신고자", "우체국", "제휴수리점"}},
        {"Z075.dat",
         "전체",
         {"**", "10", "20", "30", "40", "50", "60", "70", "80", "90"},
         {"전체", "10대", "20대", "30대", "40대", "50대", "60대", "70대", "80대", "90대"}},
        {"Z076.dat",
         "전체",
         {"**", "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12", "13", "14",
          "15", "16", "17"},
         {"전체", "서울", "부산", "대구", "인천", "광주", "대전", "울산", "세종", "경기", "강원",
          "충북", "충남", "전북", "전남", "경북", "경남", "제주"}},
        {"Z001.dat",
         "전체",
         {"**", "01", "02", "03", "04", "05"},
         {"전체", "가나통신", "다라텔레콤", "마바모바일", "사아넷", "알뜰폰"}},
        {"Z077.dat",
         "전체",
         {"**", "01", "02", "03", "04", "05"},
         {"전체", "스마트폰", "일반폰", "태블릿", "웨어러블", "기타단말"}},
    };
    // Each table must load exactly these codes in this order, and the box must show the expected
    // names. Where an all-entry is passed, "**" comes first; Z074 is loaded without one.
    for (const auto& t : tables) {
        SCOPED_TRACE(t.file);
        TZ0xxArray list;
        CodeItemList box;
        LoadCodeCombo(t.file, list, k(t.allEntry), box);
        std::vector<std::string> codes, expectedNames;
        for (const auto& r : list)
            codes.push_back(r.Code);
        for (const char* n : t.namesUtf8)
            expectedNames.push_back(k(n));
        EXPECT_EQ(codes, t.codes);
        EXPECT_EQ(names(list), expectedNames);
        EXPECT_EQ(box.items(), expectedNames);
    }
}

} // namespace
