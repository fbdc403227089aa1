// The statistics inquiry, and the query viewer and spreadsheet buttons that hand its result on.
#include "app_windows.h"
#include "screens_fixture.h"

#include "platform/root.h"
#include "shared/excel_export.h"
#include "text/cp949.h"
#include "widgets/status_bar.h"
#include "widgets/string_grid.h"

#include <QComboBox>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using moxe::text::cp949;
using moxe::text::toUtf8;
namespace fs = std::filesystem;

namespace {

// Shared base of both fixtures. The subclasses build `windows` in SetUp, and the helpers below
// read the main window's grid, status bar and buttons through it, converting CP949 text to UTF-8
// so that expectations can be plain literals.
class InquiryTest : public ::testing::Test {
protected:
    moxe::app::Tfm_MOXET250Q& main() { return *windows->main; }
    moxe::widgets::StringGrid& grid() { return *windows->main->grd_display; }
    // Panel 1 is the wide message panel of the status bar. It stays empty until an inquiry writes
    // to it.
    std::string status() { return toUtf8(main().sts_Message->panelText(1)); }
    // The click runs the whole inquiry before it returns, so the tests check the grid, status and
    // dialogs straight after it without waiting.
    void inquire() { QTest::mouseClick(main().btn_Inquiry, Qt::LeftButton); }

    // The grid's rows in UTF-8, header included, each cell joined by '|'.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        // Row 0 is the header. Its first cell is empty, which is why kHeader begins with '|'.
        for (int r = 0; r < grid().RowCount(); ++r) {
            std::string line;
            for (int c = 0; c < grid().ColCount(); ++c)
                line += (c ? "|" : "") + toUtf8(grid().Cells(c, r));
            out.push_back(line);
        }
        return out;
    }
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        // Starts at row 1 to skip the header, and reads only column 0, where each row's label
        // sits.
        for (int r = 1; r < grid().RowCount(); ++r)
            out.push_back(toUtf8(grid().Cells(0, r)));
        return out;
    }

    fs::path rootPath() const { return moxe::platform::systemRoot(); }
    // This is the file the query button writes. The viewer receives it as
    // ..\Temp\MOXET240Q_QRY.txt, relative to the bin folder the viewer is started in.
    fs::path queryFile() const { return rootPath() / "Temp" / "MOXET240Q_QRY.txt"; }
    // The spreadsheet export is written under the root's drive_c folder, while the launcher is
    // handed the same file as C:\WINDOWS\TEMP\MOXET250Q.SLK.
    fs::path sylkFile() const {
        return rootPath() / "drive_c" / "WINDOWS" / "TEMP" / "MOXET250Q.SLK";
    }
    // Both launchers write their working folder and arguments into files of their own.
    void recordLaunchers(moxe::test::TempRoot& root) {
        // waitForRecord later returns each record as '<working folder>|<arguments>' followed by a
        // newline, which is what the query and spreadsheet tests compare.
        moxe::test::installRecorder(root, "Program Files/Windows NT/Accessories/wordpad.exe",
                                    root.path() / "viewer.txt");
        moxe::test::installRecorder(root, "Program Files/Spreadsheet/EXCEL.EXE",
                                    root.path() / "sheet.txt");
    }

    // Collects message boxes instead of showing them. It is declared before `windows`, so it is
    // destroyed after the window.
    moxe::test::RecordingDialogs dialogs;
    std::unique_ptr<moxe::test::AppWindows> windows;
};

// Runs the window against a SurveyServer, whose replies are computed from its data files rather
// than scripted.
class InquiryServiceTest : public InquiryTest {
protected:
    // The first survey gets 1,233 more respondents in their forties, all answering 만족, so
    // that its counts need thousands separators.
    void SetUp() override {
        // The lambda appends to the server's CSV files. Each respondent gets a distinct id from M0
        // to M1232, the date 20080101 and number 5 of the topic the tests choose, and age 45. They
        // therefore all land in the 40대 column, where both the 만족 row and the 합계 row show 1,233.
        server = std::make_unique<moxe::test::SurveyServer>("surveys", [](const fs::path& data) {
            std::ofstream respondents(data / "respondents.csv", std::ios::app);
            std::ofstream responses(data / "responses.csv", std::ios::app);
            for (int i = 0; i < 1233; ++i) {
                respondents << "20080101,5,M" << i << ",45\n";
                responses << "20080101,5,M" << i << ",1,1\n";
            }
        });
        // The launchers are recorded in the server's own root, which is why the query test reads
        // viewer.txt from server->root().
        recordLaunchers(server->root());
        windows = std::make_unique<moxe::test::AppWindows>();
    }
    void TearDown() override {
        // Teardown runs in the reverse order of creation, so the window goes before the server it
        // calls.
        windows.reset();
        server.reset();
    }
    std::unique_ptr<moxe::test::SurveyServer> server;
};

// Answers every call from a ScriptedHost that replays canned reply lines. SetUp chooses a topic,
// so each test can inquire at once.
class InquiryScriptTest : public InquiryTest {
protected:
    void SetUp() override {
        root = std::make_unique<moxe::test::TempRoot>();
        // The bin folder becomes the working folder. Launcher records show it first, and relative
        // paths such as ..\Temp resolve to the root's Temp folder.
        root->enterBin();
        recordLaunchers(*root);
        host = std::make_unique<moxe::test::ScriptedHost>();
        windows = std::make_unique<moxe::test::AppWindows>();
        // The topic has date 20080101 and number 5; the request test chooses its own topic to
        // change the number.
        windows->chooseTopic(cp949("주제"), "20080101", 5);
    }
    void TearDown() override {
        windows.reset();
        host.reset();
        root.reset();
    }
    // A reply announcing `announced` rows and holding `held` rows: INT101 = row + 1,
    // STR102 "문항 <row+1>", counts row * 1000 + column, the query text `query`.
    void scriptRows(int announced, int held, const std::string& query = "SELECT 1") {
        // INT100 announces the row count, and the held rows follow, each as fields 101 to 112. For
        // the second row (i = 1), field 105 carries 1 * 1000 + 3 = 1003, shown as 1,003 in the 30대
        // column.
        std::vector<std::string> lines{"INT100 " + std::to_string(announced)};
        for (int i = 0; i < held; ++i) {
            lines.push_back("INT101 " + std::to_string(i + 1));
            lines.push_back("STR102 문항 " + std::to_string(i + 1));
            // Fields 103 to 112 map to grid columns 1 to 10, 10대 through 합계, so f - 102 is also
            // the column number.
            for (int f = 103; f <= 112; ++f)
                lines.push_back("INT" + std::to_string(f) + " " +
                                std::to_string(i * 1000 + (f - 102)));
        }
        // INF014 ends the reply. Its text is what queryText() returns and what the query button
        // writes out.
        lines.push_back("INF014 " + query);
        host->script("MOXET250Q", lines);
    }
    std::unique_ptr<moxe::test::TempRoot> root;
    std::unique_ptr<moxe::test::ScriptedHost> host;
};

// The header row as rows() joins it; the label column's header cell is empty.
const std::string kHeader = "|10대|20대|30대|40대|50대|60대|70대|80대|90대|합계";

// This fixture chooses no topic, so the inquiry must stop at the check. The hook counts service
// calls and must stay at 0, and the grid keeps its two starting rows.
TEST_F(InquiryServiceTest, WithoutATopicTheInquiryOnlySaysSo) {
    int calls = 0;
    // OnBeforCall fires just before the client sends a call; here it only counts the calls.
    main().TMAX.OnBeforCall = [&](moxe::txclient::TTMAX&, const std::string&, const std::string&) {
        ++calls;
    };
    inquire();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(toUtf8(dialogs.boxes[0].text), "설문항목을 선택 후 조회 가능합니다.");
    EXPECT_EQ(dialogs.boxes[0].caption, moxe::app::texts().applicationTitle);
    EXPECT_EQ(dialogs.boxes[0].icon, moxe::platform::MsgIcon::None);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(grid().RowCount(), 2);
    EXPECT_TRUE(main().btn_Inquiry->isEnabled());
    EXPECT_TRUE(main().btn_Close->isEnabled());
    EXPECT_EQ(status(), "");
}

TEST_F(InquiryServiceTest, TheGridShowsTheCountsByAgeBand) {
    windows->chooseTopic(cp949("분실폰찾기만족"), "20080101", 5);
    inquire();
    EXPECT_TRUE(dialogs.boxes.empty());
    // Each label reads '<question number>.<question> - <answer>', and the closing 합계 row has no
    // number. The 40대 counts of 1,233 come from the rows SetUp appended.
    EXPECT_EQ(rows(), (std::vector<std::string>{
                          kHeader,
                          "1.서비스에 만족하십니까? - 만족|0|1|0|1,233|0|0|0|0|1|1,236",
                          "1.서비스에 만족하십니까? - 불만족|0|0|1|0|0|0|0|0|0|1",
                          "2.다시 이용하시겠습니까? - 예|0|1|1|0|0|0|0|0|0|2",
                          "2.다시 이용하시겠습니까? - 아니오|0|0|0|0|0|0|0|0|1|1",
                          "합계|0|1|1|1,233|0|0|0|0|1|1,237",
                      }));
    EXPECT_EQ(grid().FixedRows(), 1);
    EXPECT_EQ(grid().FixedCols(), 1);
    EXPECT_EQ(status(), "조회 되었습니다.");
    EXPECT_FALSE(main().queryText().empty());
    EXPECT_EQ(grid().cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(grid().hasFocus());
    // After the call the client holds no buffer and is no longer active.
    EXPECT_FALSE(main().TMAX.HasBuffer());
    EXPECT_FALSE(main().TMAX.Active());
}

TEST_F(InquiryServiceTest, OneAndThreeReplyLinesFillOneAndThreeRows) {
    // No question: the total alone, labelled without a number.
    windows->chooseTopic(cp949("임대폰 대여 서비스 조사"), "20080315", 123);
    inquire();
    // With no question, the grid holds the header and a 합계 row of ten zeros.
    EXPECT_EQ(rows(), (std::vector<std::string>{kHeader, "합계|0|0|0|0|0|0|0|0|0|0"}));
    // One question with two answers.
    windows->chooseTopic(cp949("습득폰 반환 절차 조사"), "20080102", 12);
    inquire();
    EXPECT_EQ(labels(), (std::vector<std::string>{"1.반환 절차는 쉬웠습니까? - 예",
                                                  "1.반환 절차는 쉬웠습니까? - 아니오", "합계"}));
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(InquiryServiceTest, AFailedCallReportsTheServicesTextAndKeepsTheQueryText) {
    windows->chooseTopic(cp949("분실폰찾기만족"), "20080101", 5);
    inquire();
    const std::string query = main().queryText();
    ASSERT_FALSE(query.empty());

    // A topic the service does not know makes the call fail with the service's own message.
    windows->chooseTopic(cp949("없는 설문"), "20070101", 1);
    inquire();
    // The status panel shows the message after a leading space. The dialog shows it bare, under
    // its own caption instead of the application title.
    EXPECT_EQ(status(), " 해당 설문이 없습니다.");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(toUtf8(dialogs.boxes[0].text), "해당 설문이 없습니다.");
    EXPECT_EQ(toUtf8(dialogs.boxes[0].caption), "서비스호출 오류");
    EXPECT_EQ(dialogs.boxes[0].icon, moxe::platform::MsgIcon::None);
    // On failure the grid is cut back to the header alone.
    EXPECT_EQ(rows(), std::vector<std::string>{kHeader});
    EXPECT_TRUE(main().btn_Inquiry->isEnabled());
    // queryText() still holds the first inquiry's text, so the query button still has something to
    // write.
    EXPECT_EQ(main().queryText(), query);

    // The query button shows the text of the successful inquiry.
    QTest::mouseClick(main().btn_query, Qt::LeftButton);
    // The file holds the text followed by one CR LF.
    EXPECT_EQ(moxe::test::readFile(queryFile()), query + "\r\n");
    EXPECT_EQ(moxe::test::waitForRecord(server->root().path() / "viewer.txt"),
              server->root().bin().string() + "|..\\Temp\\MOXET240Q_QRY.txt\n");
}

TEST_F(InquiryServiceTest, TheToolbarAndPointerAreLockedDuringTheCall) {
    // A snapshot taken inside the hook while the call is in progress: the four toolbar buttons,
    // the grid cursor and the row count.
    struct Seen {
        std::vector<bool> enabled;
        Qt::CursorShape cursor;
        int rows;
    };
    std::vector<Seen> seen;
    auto& w = main();
    w.TMAX.OnBeforCall = [&](moxe::txclient::TTMAX&, const std::string&, const std::string&) {
        seen.push_back({{w.btn_Inquiry->isEnabled(), w.btn_query->isEnabled(),
                         w.btn_Excel->isEnabled(), w.btn_Close->isEnabled()},
                        grid().cursor().shape(),
                        grid().RowCount()});
    };
    windows->chooseTopic(cp949("분실폰찾기만족"), "20080101", 5);
    inquire();
    ASSERT_EQ(seen.size(), 1u);
    // All four buttons are disabled and the cursor is busy during the call; the loop below checks
    // that the buttons are enabled again once the call ends.
    EXPECT_EQ(seen[0].enabled, std::vector<bool>(4, false));
    EXPECT_EQ(seen[0].cursor, Qt::BusyCursor);
    EXPECT_EQ(seen[0].rows, 2); // the header and the spare row
    for (QWidget* b : {(QWidget*)w.btn_Inquiry, (QWidget*)w.btn_query, (QWidget*)w.btn_Excel,
                       (QWidget*)w.btn_Close})
        EXPECT_TRUE(b->isEnabled());
}

TEST_F(InquiryServiceTest, ACallSequenceFailureEndsWithTheHeaderAlone) {
    windows->chooseTopic(cp949("분실폰찾기만족"), "20080101", 5);
    inquire();
    // With the monitor stopped, the second call cannot reach a server, so the call sequence fails
    // before any reply arrives.
    server->stopMonitor();
    inquire();
    // This failure shows only the client's text, and the grid falls back to the header. Unlike the
    // service-error case, the status panel still reads 조회 되었습니다.
    EXPECT_EQ(dialogs.textsUtf8(),
              (std::vector<std::string>{"[DELM_MOXEPRJ] TMAX Server를 찾을수 없습니다."}));
    EXPECT_EQ(rows(), std::vector<std::string>{kHeader});
    EXPECT_EQ(status(), "조회 되었습니다.");
    EXPECT_TRUE(main().btn_Inquiry->isEnabled());
    EXPECT_EQ(grid().cursor().shape(), Qt::ArrowCursor);
}

TEST_F(InquiryScriptTest, RowsFollowTheReplyAndOnlyTheRowsItHolds) {
    // announced is the INT100 value, held is the number of rows the reply actually carries, and
    // labels is the expected column 0 below the header.
    struct Case {
        const char* name;
        int announced;
        int held;
        std::vector<std::string> labels;
    };
    // Every label except the last gets its number prefix. When more rows are announced than held,
    // including 2,000,000,000, the grid follows the held rows. A count of 0 or -1 gives no rows at
    // all, and FixedRows drops to 0.
    const Case cases[] = {
        {"three", 3, 3, {"1.문항 1", "2.문항 2", "문항 3"}},
        {"one", 1, 1, {"문항 1"}},
        {"none", 0, 2, {}},
        {"more announced than held", 5, 2, {"1.문항 1", "문항 2"}},
        {"a huge count", 2000000000, 2, {"1.문항 1", "문항 2"}},
        {"a negative count", -1, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses a different query text, to show that every inquiry replaces it.
        scriptRows(c.announced, c.held, std::string("SQL ") + c.name);
        inquire();
        EXPECT_EQ(labels(), c.labels);
        EXPECT_EQ(grid().FixedRows(), c.labels.empty() ? 0 : 1);
        EXPECT_EQ(status(), "조회 되었습니다.");
        EXPECT_EQ(main().queryText(), std::string("SQL ") + c.name);
    }
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(InquiryScriptTest, CountsAreGroupedByThousandsInTheirColumns) {
    // One announced row, with fields 107 to 111 absent. Their columns stay empty, 0 stays '0', and
    // grouping also applies to the negative total, giving -1,234.
    host->script("MOXET250Q", {"INT100 1", "INT101 0", "STR102 합계", "INT103 0", "INT104 999",
                               "INT105 1234567", "INT106 1000", "INT112 -1234", "INF014 q"});
    inquire();
    EXPECT_EQ(rows().at(1), "합계|0|999|1,234,567|1,000||||||-1,234");
}

TEST_F(InquiryScriptTest, TheRequestCarriesTheTopicsKey) {
    // scriptRows only supplies a reply; the test checks the request line the window sent to get
    // it.
    scriptRows(1, 1);
    windows->chooseTopic(cp949("분실폰찾기만족"), "20080101", 123);
    inquire();
    const auto requests = host->requests();
    ASSERT_EQ(requests.size(), 1u);
    // The service name comes first, then tab-separated fields: operator id 7059, name 가나다 and DELM
    // under INF002, the service under INF003, S01, the topic date as STR001 and the topic number
    // 123 as INT002.
    EXPECT_EQ(requests[0], "MOXET250Q\tINF002=7059\tINF002=가나다\tINF002=DELM"
                           "\tINF003=MOXET250Q\tINF001=S01\tSTR001=20080101\tINT002=123");
}

TEST_F(InquiryScriptTest, AnErrorPartWayStillRunsTheClosingSteps) {
    scriptRows(1, 1);
    // A topic item whose number field is 'x'. Converting it to an integer throws before any
    // request is sent.
    moxe::picker::setTopicItem(*main().cmb_topic, std::string(100, ' ') + "20080101  x");
    main().cmb_topic->setCurrentIndex(0);
    inquire();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    // The box carries the conversion's own message with the error icon.
    EXPECT_EQ(dialogs.boxes[0].text, "'x' is not a valid integer value");
    EXPECT_EQ(dialogs.boxes[0].icon, moxe::platform::MsgIcon::Error);
    EXPECT_TRUE(host->requests().empty());
    // The grid was already cut to its header when the error struck. The closing steps still ran,
    // resetting the cursor, the buttons and the client.
    EXPECT_EQ(grid().RowCount(), 1);
    EXPECT_EQ(grid().cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(main().btn_Inquiry->isEnabled());
    EXPECT_TRUE(main().btn_Close->isEnabled());
    EXPECT_FALSE(main().TMAX.HasBuffer());
    EXPECT_FALSE(main().TMAX.Active());
}

TEST_F(InquiryScriptTest, TheQueryButtonWritesTheTextAndStartsTheViewer) {
    // Before any successful inquiry: nothing at all.
    QTest::mouseClick(main().btn_query, Qt::LeftButton);
    // Without a successful inquiry, the button neither writes the file nor starts the viewer.
    EXPECT_FALSE(fs::exists(queryFile()));
    EXPECT_FALSE(fs::exists(root->path() / "viewer.txt"));
    EXPECT_TRUE(dialogs.boxes.empty());

    // The reply carries \r\n and \n as escape sequences; the expected file shows them turned into
    // real line breaks.
    scriptRows(1, 1, "SELECT 문항\\r\\nFROM 설문\\nWHERE 1 = 1");
    inquire();
    QTest::mouseClick(main().btn_query, Qt::LeftButton);
    // The text byte for byte in CP949, its own line breaks kept, one CR LF after it.
    EXPECT_EQ(moxe::test::readFile(queryFile()),
              cp949("SELECT 문항\r\nFROM 설문\nWHERE 1 = 1") + "\r\n");
    EXPECT_EQ(moxe::test::waitForRecord(root->path() / "viewer.txt"),
              root->bin().string() + "|..\\Temp\\MOXET240Q_QRY.txt\n");

    // A second use rewrites the same file.
    scriptRows(1, 1, "SELECT 2");
    inquire();
    QTest::mouseClick(main().btn_query, Qt::LeftButton);
    // The file is rewritten, not appended to.
    EXPECT_EQ(moxe::test::readFile(queryFile()), "SELECT 2\r\n");
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(InquiryScriptTest, AQueryFileThatCannotBeWrittenIsReportedAndStartsNothing) {
    scriptRows(1, 1);
    inquire();
    // Without the Temp folder, the write fails with 'Invalid filename'.
    fs::remove_all(root->path() / "Temp");
    QTest::mouseClick(main().btn_query, Qt::LeftButton);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "Invalid filename");
    EXPECT_EQ(dialogs.boxes[0].icon, moxe::platform::MsgIcon::Error);
    EXPECT_EQ(dialogs.boxes[0].caption, moxe::app::texts().applicationTitle);
    // With the folder back, the button starts the viewer: once, so the failed use did not.
    fs::create_directories(root->path() / "Temp");
    QTest::mouseClick(main().btn_query, Qt::LeftButton);
    // waitForRecord returns a single record, so only the second click started the viewer.
    EXPECT_EQ(moxe::test::waitForRecord(root->path() / "viewer.txt"),
              root->bin().string() + "|..\\Temp\\MOXET240Q_QRY.txt\n")
        << "the viewer was started on a failed write";
}

// The spreadsheet file as the export writes it for the title and the given cells.
std::string expectedSylk(const std::vector<std::vector<std::string>>& cells) {
    // Adapts nested vectors indexed [row][col] to the GridCells interface that SylkText reads,
    // converting each cell to CP949 as the grid holds it.
    struct Table : moxe::shared::GridCells {
        const std::vector<std::vector<std::string>>& rows;
        explicit Table(const std::vector<std::vector<std::string>>& r) : rows(r) {}
        std::string cell(int col, int row) const override {
            return cp949(rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)]);
        }
    } table(cells);
    // The row count comes from the given cells, with 11 columns to match the grid.
    return moxe::shared::SylkText(cp949("설문결과 통계 조회 (연령)(MOXET250Q)"),
                                  static_cast<int>(cells.size()), 11, table);
}

// The header cells one by one; the first, over the label column, is empty.
const std::vector<std::string> kHeaderCells = {"",     "10대", "20대", "30대", "40대", "50대",
                                               "60대", "70대", "80대", "90대", "합계"};

TEST_F(InquiryScriptTest, TheSpreadsheetButtonExportsTheGridAsItStands) {
    // The record shows the bin working folder, then the absolute path of the export.
    const std::string sheetRecord = root->bin().string() + "|C:\\WINDOWS\\TEMP\\MOXET250Q.SLK\n";
    // Before any inquiry: the header and the one empty row of the start.
    QTest::mouseClick(main().btn_Excel, Qt::LeftButton);
    // At the start the grid has the header and one empty row of 11 cells.
    EXPECT_EQ(moxe::test::readFile(sylkFile()),
              expectedSylk({kHeaderCells, std::vector<std::string>(11)}));
    EXPECT_EQ(moxe::test::waitForRecord(root->path() / "sheet.txt"), sheetRecord);

    // After an inquiry of two rows.
    scriptRows(2, 2);
    inquire();
    QTest::mouseClick(main().btn_Excel, Qt::LeftButton);
    EXPECT_EQ(moxe::test::readFile(sylkFile()),
              expectedSylk({kHeaderCells,
                            {"1.문항 1", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
                            {"문항 2", "1,001", "1,002", "1,003", "1,004", "1,005", "1,006",
                             "1,007", "1,008", "1,009", "1,010"}}));
    // Byte for byte: the title in the first cell, the header on sheet row 4, CP949, CR LF.
    EXPECT_EQ(moxe::test::readFile(sylkFile()),
              moxe::test::readFile(fs::path(MOXE_APP_TEST_DATA) / "inquiry_two_rows.slk"));

    // After an inquiry of no rows: the header row alone.
    scriptRows(0, 0);
    inquire();
    QTest::mouseClick(main().btn_Excel, Qt::LeftButton);
    // With no rows, the export holds only the header row.
    EXPECT_EQ(moxe::test::readFile(sylkFile()), expectedSylk({kHeaderCells}));
    EXPECT_TRUE(dialogs.boxes.empty());
}

} // namespace
