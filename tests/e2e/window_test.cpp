// The whole session of an operator in the real windows (offscreen), against the same installed
// moxe-monitor and data as the moxe-stat tests: the topic button, the survey search, the
// double-click that hands the survey back, the criteria, 조회, 엑셀 and 쿼리. What the window
// shows and writes must agree with moxe-stat, byte for byte where both write a file.
#include "e2e_data.h"
#include "e2e_support.h"

#include "app/app_texts.h"
#include "app/main_window.h"
#include "picker/picker_window.h"
#include "platform/dialogs.h"
#include "screens_fixture.h"
#include "support/recording_dialogs.h"
#include "text/cp949.h"
#include "widgets/date_edit.h"
#include "widgets/gui_test_app.h"
#include "widgets/speed_button.h"
#include "widgets/status_bar.h"
#include "widgets/string_grid.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace moxe::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using text::toUtf8;

std::string shown(const QComboBox* box) {
    return box->currentText().toStdString();
}

TEST(WindowSession, TopicSearchPickCriteriaInquirySpreadsheetAndQuery) {
    RecordingDialogs dialogs;
    ServedData served;
    ASSERT_FALSE(served.monitor->address().empty()) << "moxe-monitor did not start";
    const fs::path root = served.root.path();
    installRecorder(served.root.tempRoot(), "Program Files/Spreadsheet/EXCEL.EXE",
                    root / "sheet.txt");
    installRecorder(served.root.tempRoot(), "Program Files/Windows NT/Accessories/wordpad.exe",
                    root / "viewer.txt");
    served.root.enterBin();

    // The windows as the program creates them: the main window first, then the hidden picker.
    guiApp();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    platform::setApplicationTitle(app::texts().applicationTitle);
    app::Tfm_MOXET250Q main;
    picker::Tfm_MOXET250Q_CHILD child(*main.cmb_topic, main);
    main.setTopicPicker(&child);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    // 1. The topic button: the main window hides, the picker shows.
    QTest::mouseClick(main.btn_Search_Topic, Qt::LeftButton);
    ASSERT_TRUE(child.isVisible());
    EXPECT_FALSE(main.isVisible());

    // 2. The search with the dates the picker opens with (the last 30 days): the recent survey.
    QTest::mouseClick(child.btn_Inquiry, Qt::LeftButton);
    ASSERT_EQ(child.surveyRows(), 1);
    EXPECT_EQ(toUtf8(child.grd_display->Cells(8, 1)), "분실폰 찾기, \"빠른\" 만족도 조사");
    EXPECT_EQ(toUtf8(child.sts_Message->panelText(1)), " 1건이 조회 되었습니다.");

    // 3. The double-click hands it back; 4. the main window shows its criteria.
    doubleClickCell(*child.grd_display, 8, 1);
    ASSERT_TRUE(main.isVisible());
    EXPECT_FALSE(child.isVisible());
    EXPECT_EQ(shown(main.cmb_gbn_target), "상담원");
    EXPECT_EQ(shown(main.cmb_gen_st), "20대");
    EXPECT_EQ(shown(main.cmb_gen_ed), "50대");
    EXPECT_EQ(shown(main.cmb_gbn_loc), "서울");
    EXPECT_EQ(shown(main.cmb_gbn_saup), "다라텔레콤");
    EXPECT_EQ(shown(main.cmb_gbn_lstPh), "스마트폰");
    EXPECT_TRUE(main.rb1->isChecked());
    EXPECT_TRUE(main.rb4->isChecked());
    EXPECT_EQ(shown(main.cmb_dt_gbn), "입고일자기준");
    EXPECT_EQ(main.dte_dt_st->Text(), dashed(kRecentStart));
    EXPECT_EQ(main.dte_dt_ed->Text(), dashed(kRecentEnd));

    // moxe-stat names the same criteria.
    RunResult criteria = served.root.stat({"criteria", "20240105", "1", "--json"});
    ASSERT_EQ(criteria.code, 0) << criteria.err;
    Json c = Json::parse(criteria.out);
    EXPECT_EQ(c["target"]["name"], shown(main.cmb_gbn_target));
    EXPECT_EQ(c["age_from"]["name"], shown(main.cmb_gen_st));
    EXPECT_EQ(c["region"]["name"], shown(main.cmb_gbn_loc));
    EXPECT_EQ(c["date_basis"]["name"], shown(main.cmb_dt_gbn));

    // 5. 조회: the grid, which moxe-stat prints the same.
    QTest::mouseClick(main.btn_Inquiry, Qt::LeftButton);
    EXPECT_EQ(toUtf8(main.sts_Message->panelText(1)), "조회 되었습니다.");
    Grid grid;
    for (int r = 0; r < main.grd_display->RowCount(); ++r) {
        grid.emplace_back();
        for (int col = 0; col < main.grd_display->ColCount(); ++col)
            grid.back().push_back(toUtf8(main.grd_display->Cells(col, r)));
    }
    EXPECT_EQ(grid, expectedGrid());
    RunResult inquiry = served.root.stat({"inquiry", "20240105", "1", "--json"});
    ASSERT_EQ(inquiry.code, 0) << inquiry.err;
    Json doc = Json::parse(inquiry.out);
    EXPECT_EQ(doc["rows"], Json(Grid(grid.begin() + 1, grid.end())));

    // 6. 엑셀: the SYLK file in C:\WINDOWS\TEMP, the same bytes as moxe-stat --sylk, and the
    // spreadsheet program started with it.
    QTest::mouseClick(main.btn_Excel, Qt::LeftButton);
    EXPECT_EQ(waitForRecord(root / "sheet.txt"),
              served.root.bin().string() + "|C:\\WINDOWS\\TEMP\\MOXET250Q.SLK\n");
    TempDir work;
    RunResult sylk =
        served.root.stat({"inquiry", "20240105", "1", "--sylk", "cli.slk"}, work.path());
    ASSERT_EQ(sylk.code, 0) << sylk.err;
    const std::string windowFile =
        readFile(root / "drive_c" / "WINDOWS" / "TEMP" / "MOXET250Q.SLK");
    EXPECT_FALSE(windowFile.empty());
    EXPECT_EQ(windowFile, readFile(work.path() / "cli.slk"));

    // 7. 쿼리: the query text file, the text moxe-stat query prints, in CP949 with CR LF.
    QTest::mouseClick(main.btn_query, Qt::LeftButton);
    EXPECT_EQ(waitForRecord(root / "viewer.txt"),
              served.root.bin().string() + "|..\\Temp\\MOXET240Q_QRY.txt\n");
    RunResult query = served.root.stat({"query", "20240105", "1"});
    ASSERT_EQ(query.code, 0) << query.err;
    ASSERT_FALSE(query.out.empty());
    EXPECT_EQ(readFile(root / "Temp" / "MOXET240Q_QRY.txt"),
              text::fromUtf8(query.out.substr(0, query.out.size() - 1)) + "\r\n");

    // No box was shown on the whole way; 닫기 closes the window.
    EXPECT_TRUE(dialogs.textsUtf8().empty()) << testing::PrintToString(dialogs.textsUtf8());
    QTest::mouseClick(main.btn_Close, Qt::LeftButton);
    EXPECT_FALSE(main.isVisible());
}

} // namespace
} // namespace moxe::test
