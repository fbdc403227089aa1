/*
 * Tests the spreadsheet export: SylkText turns a title and a grid, cut to given row and column
 * counts, into SYLK text; ExportToExcel finds the program folder through the registry's App Paths
 * "Path" value, writes the text to a TEMP file named after its last argument, then starts the
 * program with that file's Windows path. The fixture builds a fake C: drive under a temp root,
 * with a recorder script as EXCEL.EXE and a REGEDIT4 file as the registry. The program is looked
 * up before anything is written, and only a completed write leads to a start; failures either show
 * one recorded message box or raise.
 */
#include "export_support.h"
#include "platform/io_error.h"
#include "shared/excel_export.h"
#include "support/recording_dialogs.h"
#include "support/temp_root.h"
#include "text/cp949.h"

#include <gtest/gtest.h>

using namespace moxe;
namespace fs = std::filesystem;

namespace {

// Folder of the golden SYLK files, given by the build.
const fs::path kData = MOXE_SHARED_TEST_DATA;

// Four rows of eleven columns with a comma-grouped number, an empty cell and a semicolon, so
// escaping and empty cells reach the golden file.
test::TableGrid koreanGrid() {
    return {
        {"", "10대", "20대", "30대", "40대", "50대", "60대", "70대", "80대", "90대", "합계"},
        {"1.서비스 만족도 - 매우 만족", "12", "1,234", "0", "5", "0", "0", "0", "0", "0", "1,251"},
        {"1.서비스 만족도 - 보통;불만", "0", "3", "", "7", "0", "0", "0", "0", "0", "10"},
        {"합계", "12", "1,237", "0", "12", "0", "0", "0", "0", "0", "1,261"},
    };
}

// Static so the CP949 conversion runs once and the returned reference stays valid.
const std::string& koreanTitle() {
    static const std::string t = text::cp949("설문결과 통계 조회 (연령)(MOXET250Q)");
    return t;
}

// Joins lines with CR LF, the record end in every expected SYLK text.
std::string crlf(std::initializer_list<std::string_view> lines) {
    std::string out;
    for (auto l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

class ExportTest : public ::testing::Test {
protected:
    // Every test starts where a plain export succeeds: a recorder at Program
    // Files\Spreadsheet\EXCEL.EXE and Path naming that folder; tests override it with setRegistry.
    void SetUp() override {
        root_.enterBin();
        test::writeRecorder(excelFolder() / "EXCEL.EXE");
        // Backslashes are doubled twice: once for C++ and once for REGEDIT4 escaping, so the
        // registry value holds single ones.
        setRegistry("\"Path\"=\"C:\\\\Program Files\\\\Spreadsheet\"");
    }
    fs::path excelFolder() const {
        return root_.path() / "drive_c" / "Program Files" / "Spreadsheet";
    }
    fs::path exportFile() const {
        return root_.path() / "drive_c" / "WINDOWS" / "TEMP" / "MOXET250Q.SLK";
    }
    fs::path record() const { return excelFolder() / "record.txt"; }
    // Rewrites the whole registry file, so no value from an earlier case survives.
    void setRegistry(const std::string& valueLines) {
        test::writeFile(root_.path() / "registry.reg",
                        "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\"
                        "CurrentVersion\\App Paths\\EXCEL.EXE]\r\n" +
                            valueLines + "\r\n");
    }
    // ASSERT first, so the [0] lookups only run when exactly one box was shown.
    void expectNoExcelBox() {
        ASSERT_EQ(dialogs_.boxes.size(), 1u);
        EXPECT_EQ(dialogs_.boxes[0].caption, text::cp949("오류"));
        EXPECT_EQ(dialogs_.boxes[0].text, text::cp949("EXCEL 프로그램이 존재하지 않습니다."));
        EXPECT_EQ(dialogs_.boxes[0].icon, platform::MsgIcon::Error);
    }

    test::TempRoot root_{false};
    test::RecordingDialogs dialogs_;
};

} // namespace

TEST(Sylk, MatchesTheGoldenFilesByteForByte) {
    test::TableGrid example{{"a", "b"}, {"c", "d"}};
    EXPECT_EQ(shared::SylkText("T", 2, 2, example), test::readFile(kData / "sylk_example.slk"));
    EXPECT_EQ(shared::SylkText(koreanTitle(), 4, 11, koreanGrid()),
              test::readFile(kData / "sylk_korean.slk"));
}

TEST(Sylk, CountsSelectTheCellsWritten) {
    test::TableGrid grid = koreanGrid();
    // Header record plus the title cell at sheet row 1, column 1.
    const std::string head = crlf({"ID;PWXL;N;E", "C;Y1;X1;K\"T\""});
    // Nothing but the header, title and end records when either count is 0 or below.
    for (auto [rows, cols] : {std::pair{0, 11}, {4, 0}, {-1, 11}, {4, -3}, {INT32_MIN, -1}})
        EXPECT_EQ(shared::SylkText("T", rows, cols, grid), head + "E\r\n") << rows << "x" << cols;

    // The header row alone: eleven cells on sheet row 4.
    std::string expected = head;
    // With one row, only grid row 0 is written, on sheet row 4, columns 1 to 11 in order.
    for (int col = 0; col < 11; ++col)
        expected += "C;Y4;X" + std::to_string(col + 1) + ";K\"" + grid.cell(col, 0) + "\"\r\n";
    EXPECT_EQ(shared::SylkText("T", 1, 11, grid), expected + "E\r\n");

    // An empty title and empty cells still get their records.
    test::TableGrid empty{{"", ""}};
    EXPECT_EQ(shared::SylkText("", 1, 2, empty),
              crlf({"ID;PWXL;N;E", "C;Y1;X1;K\"\"", "C;Y4;X1;K\"\"", "C;Y4;X2;K\"\"", "E"}));
}

TEST(Sylk, TextsCannotBreakTheRecordStructure) {
    test::TableGrid grid{{"a;b;", "line\r\nbreak\rand\nmore", "esc\x1b:x", "say \"hi\""}};
    // Each ';' is doubled, CR, LF and ESC each become one space (so CR LF gives two), and quotes
    // stay as they are.
    EXPECT_EQ(shared::SylkText("T;1\n", 1, 4, grid),
              crlf({"ID;PWXL;N;E", "C;Y1;X1;K\"T;;1 \"", "C;Y4;X1;K\"a;;b;;\"",
                    "C;Y4;X2;K\"line  break and more\"", "C;Y4;X3;K\"esc :x\"",
                    "C;Y4;X4;K\"say \"hi\"\"", "E"}));
}

// The program runs with bin as its working folder and gets exactly one argument, the Windows path
// of the exported file.
TEST_F(ExportTest, WritesTheFileAndStartsTheSpreadsheetWithIt) {
    shared::ExportToExcel(koreanTitle(), 4, 11, koreanGrid(), "MOXET250Q");
    EXPECT_TRUE(dialogs_.boxes.empty());
    EXPECT_EQ(test::readFile(exportFile()), test::readFile(kData / "sylk_korean.slk"));
    std::string rec = test::waitForFile(record());
    EXPECT_EQ(rec, "cwd=" + fs::canonical(root_.bin()).string() +
                       "\narg=[C:\\WINDOWS\\TEMP\\MOXET250Q.SLK]\n");
}

// The smaller second export must equal its own golden file, so the old file is truncated and not
// overwritten in place.
TEST_F(ExportTest, ASecondExportReplacesTheFirstCompletely) {
    shared::ExportToExcel(koreanTitle(), 4, 11, koreanGrid(), "MOXET250Q");
    test::TableGrid example{{"a", "b"}, {"c", "d"}};
    shared::ExportToExcel("T", 2, 2, example, "MOXET250Q");
    EXPECT_EQ(test::readFile(exportFile()), test::readFile(kData / "sylk_example.slk"));
}

TEST_F(ExportTest, FoldersAreUsedAsTheyStand) {
    struct Case {
        const char* what;
        std::string pathLine;
        std::string folder;
    } cases[] = {
        {"trailing backslash", "\"Path\"=\"C:\\\\Program Files\\\\Spreadsheet\\\\\"",
         "C:\\Program Files\\Spreadsheet\\"},
        // An expandable text is not expanded; this one names the folder without references.
        {"expandable text",
         "\"Path\"=hex(2):43,3a,5c,50,72,6f,67,72,61,6d,20,46,69,6c,65,73,5c,53,70,72,65,61,64,"
         "73,68,65,65,74,00",
         "C:\\Program Files\\Spreadsheet"},
        {"text after a zero",
         "\"Path\"=hex(1):43,3a,5c,50,72,6f,67,72,61,6d,20,46,69,6c,65,73,"
         "5c,53,70,72,65,61,64,73,68,65,65,74,00,41,42,00",
         "C:\\Program Files\\Spreadsheet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setRegistry(c.pathLine);
        // GetExcelPath returns the folder as stored: a trailing backslash is kept, an expandable
        // value is not expanded, and a value stops at its first zero.
        EXPECT_EQ(shared::GetExcelPath(), c.folder);
        fs::remove(record());
        shared::ExportToExcel("T", 0, 0, koreanGrid(), "MOXET250Q");
        EXPECT_TRUE(dialogs_.boxes.empty());
        EXPECT_NE(test::waitForFile(record()).find("arg=[C:\\WINDOWS\\TEMP\\MOXET250Q.SLK]"),
                  std::string::npos);
    }
    // A reference stays literal: no environment expansion.
    setRegistry("\"Path\"=hex(2):25,58,25,00");
    EXPECT_EQ(shared::GetExcelPath(), "%X%");
}

TEST_F(ExportTest, AMissingProgramShowsTheErrorBoxAndWritesNothing) {
    // A folder named EXCEL.EXE, so the "is a folder" case finds something that is not a program.
    fs::create_directories(root_.path() / "drive_c" / "Empty" / "EXCEL.EXE");
    struct Case {
        const char* what;
        std::optional<std::string> pathLine; // nothing: no registry file at all
    } cases[] = {
        {"no registry file", std::nullopt},
        {"no Path value", "\"Other\"=\"C:\\\\Program Files\\\\Spreadsheet\""},
        {"empty Path", "\"Path\"=\"\""},
        {"zero-length expandable Path", "\"Path\"=hex(2):"},
        {"Path names a folder without the program", "\"Path\"=\"C:\\\\WINDOWS\""},
        {"EXCEL.EXE is a folder", "\"Path\"=\"C:\\\\Empty\""},
        {"Path names no folder", "\"Path\"=\"C:\\\\Nowhere\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared each case so expectNoExcelBox counts only this export's box.
        dialogs_.clear();
        if (c.pathLine)
            setRegistry(*c.pathLine);
        else
            fs::remove(root_.path() / "registry.reg");
        shared::ExportToExcel("T", 4, 11, koreanGrid(), "MOXET250Q");
        expectNoExcelBox();
        // No file in any case: the program is looked up before the export is written.
        EXPECT_FALSE(fs::exists(exportFile()));
    }
    // A missing key anywhere on the way reads the same.
    test::writeFile(root_.path() / "registry.reg",
                    "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows]\r\n");
    dialogs_.clear();
    shared::ExportToExcel("T", 4, 11, koreanGrid(), "MOXET250Q");
    expectNoExcelBox();
    EXPECT_FALSE(fs::exists(exportFile()));
}

TEST_F(ExportTest, APathOfAnotherKindRaisesBeforeTheFileIsWritten) {
    // A number, binary data and a list each raise RegistryDataError, with no box and no file.
    for (const char* line :
         {"\"Path\"=dword:00000001", "\"Path\"=hex:43,3a,00", "\"Path\"=hex(7):43,3a,00,00"}) {
        SCOPED_TRACE(line);
        setRegistry(line);
        try {
            shared::ExportToExcel("T", 4, 11, koreanGrid(), "MOXET250Q");
            ADD_FAILURE() << "no error raised";
        } catch (const shared::RegistryDataError& e) {
            EXPECT_STREQ(e.what(), "Invalid data type for 'Path'");
        }
        EXPECT_TRUE(dialogs_.boxes.empty());
        EXPECT_FALSE(fs::exists(exportFile()));
    }
}

TEST_F(ExportTest, AWriteErrorRaisesAndStartsNothing) {
    // A full disk: every byte is refused.
    fs::create_symlink("/dev/full", exportFile());
    try {
        shared::ExportToExcel(koreanTitle(), 4, 11, koreanGrid(), "MOXET250Q");
        ADD_FAILURE() << "no error raised";
    } catch (const platform::IoError& e) {
        EXPECT_STREQ(e.what(), "Disk full");
    }
    // The TEMP folder missing.
    fs::remove(exportFile());
    fs::remove(exportFile().parent_path());
    EXPECT_THROW(shared::ExportToExcel("T", 1, 1, koreanGrid(), "MOXET250Q"), platform::IoError);
    EXPECT_TRUE(dialogs_.boxes.empty());
    // With the folder back, an export starts the spreadsheet: once, so the failed ones did not.
    fs::create_directories(exportFile().parent_path());
    shared::ExportToExcel("T", 1, 1, koreanGrid(), "MOXET250Q");
    ASSERT_FALSE(test::waitForFile(record()).empty());
    // One line in starts.txt proves that neither failed export started the program.
    EXPECT_EQ(test::readFile(record().parent_path() / "starts.txt"), "started\n")
        << "the spreadsheet was started on a failed export";
}

TEST_F(ExportTest, AFailedStartIsReportedAndTheFileStays) {
    // Without execute permission the start fails: the box has the caption "Error", not the Korean
    // one, and the written file remains.
    fs::permissions(excelFolder() / "EXCEL.EXE", fs::perms::owner_read | fs::perms::owner_write);
    shared::ExportToExcel("T", 2, 2, test::TableGrid{{"a", "b"}, {"c", "d"}}, "MOXET250Q");
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(dialogs_.boxes[0].caption, "Error");
    EXPECT_EQ(dialogs_.boxes[0].text,
              text::cp949("윈도우응용프로그램 에러로 해당 프로그램이 실행되지않습니다."));
    EXPECT_EQ(test::readFile(exportFile()), test::readFile(kData / "sylk_example.slk"));
}

TEST_F(ExportTest, ALongCommandLineStillStartsTheProgram) {
    std::string folder = "C:\\Program Files";
    std::string regFolder = "C:\\\\Program Files";
    for (int i = 0; i < 6; ++i) {
        folder += "\\Spreadsheet Folder Of Some Length " + std::to_string(i);
        regFolder += "\\\\Spreadsheet Folder Of Some Length " + std::to_string(i);
    }
    // Guards that the setup really makes a command line longer than 128 characters.
    ASSERT_GT(folder.size() + 40, 128u);
    fs::path posix = root_.path() / "drive_c" / "Program Files";
    for (int i = 0; i < 6; ++i)
        posix /= "Spreadsheet Folder Of Some Length " + std::to_string(i);
    test::writeRecorder(posix / "EXCEL.EXE");
    setRegistry("\"Path\"=\"" + regFolder + "\"");
    shared::ExportToExcel("T", 1, 1, koreanGrid(), "MOXET250Q");
    EXPECT_TRUE(dialogs_.boxes.empty());
    EXPECT_NE(
        test::waitForFile(posix / "record.txt").find("arg=[C:\\WINDOWS\\TEMP\\MOXET250Q.SLK]"),
        std::string::npos);
}

TEST(ShowExecError, MessagesByResultCode) {
    test::RecordingDialogs dialogs;
    const std::string appError =
        text::cp949("윈도우응용프로그램 에러로 해당 프로그램이 실행되지않습니다.");
    // Codes with a message expected; every other code from 0 to 40, and 0xFFFFFFFF, must show no
    // box. Code 0 falls under the general application error.
    auto expected = [&](std::uint32_t code) -> std::string {
        switch (code) {
        case 0:
        case 5:
        case 6:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
        case 19:
        case 20:
        case 21:
            return appError;
        case 2:
            return text::cp949("화일을 찾을수가 없습니다.");
        case 3:
            return text::cp949("경로명을 찾을수가 없습니다.");
        case 8:
            return text::cp949("해당 프로그램을 수행하기 위한 메모리가 부족합니다.");
        case 10:
            return text::cp949("윈도우의 버전이 맞지 않습니다.");
        default:
            return {};
        }
    };
    std::vector<std::uint32_t> codes;
    for (std::uint32_t code = 0; code <= 40; ++code)
        codes.push_back(code);
    // The largest value checks that a code far out of range shows nothing.
    codes.push_back(0xFFFFFFFFu);
    for (std::uint32_t code : codes) {
        SCOPED_TRACE(code);
        dialogs.clear();
        shared::ShowExecError(code);
        std::string message = expected(code);
        if (message.empty()) {
            EXPECT_TRUE(dialogs.boxes.empty());
            continue;
        }
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].caption, "Error");
        EXPECT_EQ(dialogs.boxes[0].icon, platform::MsgIcon::Error);
        EXPECT_EQ(dialogs.boxes[0].text, message);
    }
}
