/*
 * Tests of the survey statistics window, each built in a fresh temporary root entered at its bin
 * folder. One test checks every control against a table of name, class, parent, rectangle and
 * caption. Another checks the defaults startup leaves: code lists from the data tables, today's
 * dates, the operator, the skin, the icons and the grid's shape. Two tests remove a code table or
 * the icon folder and check that creation shows one error box, stops at that step and still shows
 * the window. The rest cover which buttons the toolbar lock touches, the close button and how the
 * grid paints its rows.
 */
#include "app/main_window.h"

#include "app/app_texts.h"
#include "app/startup.h"
#include "platform/dialogs.h"
#include "shared/code_table.h"
#include "support/recording_dialogs.h"
#include "support/temp_root.h"
#include "text/cp949.h"
#include "txclient/operator_identity.h"
#include "widgets/date_edit.h"
#include "widgets/gui_test_app.h"
#include "widgets/layout_table_check.h"
#include "widgets/panel.h"
#include "widgets/qt_text.h"
#include "widgets/skin_data.h"
#include "widgets/speed_button.h"
#include "widgets/status_bar.h"
#include "widgets/string_grid.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using moxe::app::texts;
using moxe::app::Tfm_MOXET250Q;
using moxe::text::cp949;
namespace fs = std::filesystem;
namespace w = moxe::widgets;

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    // Runs once per suite. The application must not quit when a window closes, or the close-button
    // test would end the event loop that the later tests share.
    static void SetUpTestSuite() {
        moxe::app::setupKoreanDesktop(moxe::test::guiApp());
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }
    void SetUp() override {
        // Each test gets its own root, so removing its Z076.dat or its Icons folder affects only
        // that test; the window finds them relative to bin.
        root = std::make_unique<moxe::test::TempRoot>();
        root->enterBin();
        // Set again for each test so that dialog captions can be compared with
        // texts().applicationTitle.
        moxe::platform::setApplicationTitle(texts().applicationTitle);
    }
    void TearDown() override { root.reset(); }

    // Waits until the window is exposed, so sizes are final before any check runs.
    std::unique_ptr<Tfm_MOXET250Q> open() {
        auto window = std::make_unique<Tfm_MOXET250Q>();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    moxe::test::RecordingDialogs dialogs;
    std::unique_ptr<moxe::test::TempRoot> root;
};

TEST_F(MainWindowTest, EveryControlIsWhereTheLayoutPutsIt) {
    const char* panel = "moxe::widgets::Panel";
    const char* speed = "moxe::widgets::SpeedButton";
    const char* combo = "QComboBox";
    const char* radio = "QRadioButton";
    const char* group = "QGroupBox";
    // Each row names a control, its class, its parent ('client' being the central widget), its
    // rectangle as x, y, width, height inside that parent, and its caption. The toolbar steps by
    // 84, so btn_Inquiry sits at 185 + 84 = 269.
    const moxe::test::LayoutRow layout[] = {
        {"pnl_Command", panel, "client", {0, 0, 777, 50}, "", true},
        {"btn_Add", speed, "pnl_Command", {17, 5, 84, 41}, "등록", false},
        {"btn_Update", speed, "pnl_Command", {101, 5, 84, 41}, "수정", false},
        {"btn_Delete", speed, "pnl_Command", {185, 5, 84, 41}, "삭제", false},
        {"btn_Inquiry", speed, "pnl_Command", {269, 5, 84, 41}, "조회", true},
        {"btn_query", speed, "pnl_Command", {353, 6, 84, 41}, "쿼리", true},
        {"btn_Excel", speed, "pnl_Command", {437, 5, 84, 41}, "엑셀", true},
        {"btn_Close", speed, "pnl_Command", {521, 5, 84, 41}, "닫기", true},
        {"pnl_Program_Name",
         "moxe::widgets::Banner",
         "client",
         {0, 50, 777, 23},
         "설 문 결 과 통 계 조 회 (연 령)",
         true},
        {"Panel1", panel, "client", {0, 73, 777, 524}, "", true},
        {"Panel2", panel, "Panel1", {10, 8, 114, 21}, "설 문 주 제", true},
        {"cmb_topic", combo, "Panel1", {130, 8, 401, 21}, "", false},
        {"btn_Search_Topic", "QPushButton", "Panel1", {534, 8, 25, 21}, "", true},
        {"GroupBox1", group, "Panel1", {10, 31, 758, 120}, "", true},
        {"Panel5", panel, "GroupBox1", {8, 12, 105, 23}, "대 상 자 구 분", true},
        {"cmb_gbn_target", combo, "GroupBox1", {121, 13, 121, 21}, "", false},
        {"Panel8", panel, "GroupBox1", {264, 12, 105, 23}, "연 령 대 구 분", true},
        {"cmb_gen_st", combo, "GroupBox1", {376, 13, 73, 21}, "", false},
        {"Label1", "QLabel", "GroupBox1", {456, 14, 10, 13}, "~", true},
        {"cmb_gen_ed", combo, "GroupBox1", {472, 13, 73, 21}, "", false},
        {"Panel10", panel, "GroupBox1", {560, 12, 105, 23}, "지 역 구 분", true},
        {"cmb_gbn_loc", combo, "GroupBox1", {672, 11, 73, 21}, "", false},
        {"Panel6", panel, "GroupBox1", {8, 39, 105, 23}, "사 업 자 구 분", true},
        {"cmb_gbn_saup", combo, "GroupBox1", {120, 39, 121, 21}, "", false},
        {"Panel9", panel, "GroupBox1", {264, 39, 105, 23}, "분 실 폰 구 분", true},
        {"cmb_gbn_lstPh", combo, "GroupBox1", {376, 39, 121, 21}, "", false},
        {"Panel7", panel, "GroupBox1", {8, 65, 105, 23}, "핸드폰 출고여부", true},
        {"grp1", group, "GroupBox1", {119, 59, 121, 30}, "", true},
        {"rb1", radio, "grp1", {8, 10, 49, 17}, "YES", false},
        {"rb2", radio, "grp1", {68, 9, 40, 17}, "No", false},
        {"Panel11", panel, "GroupBox1", {264, 65, 105, 23}, "사은품전달여부", true},
        {"GroupBox2", group, "GroupBox1", {376, 59, 121, 30}, "", true},
        {"rb3", radio, "GroupBox2", {8, 10, 49, 17}, "YES", false},
        {"rb4", radio, "GroupBox2", {68, 9, 40, 17}, "No", false},
        {"Panel3", panel, "GroupBox1", {8, 91, 105, 21}, "일 자 기 준", true},
        {"cmb_dt_gbn", combo, "GroupBox1", {120, 91, 121, 21}, "", false},
        {"Panel12", panel, "GroupBox1", {264, 91, 105, 21}, "설 문 기 간", true},
        {"dte_dt_st", "moxe::widgets::DateEdit", "GroupBox1", {376, 91, 100, 21}, "", false},
        {"Label3", "QLabel", "GroupBox1", {490, 95, 10, 13}, "~", true},
        {"dte_dt_ed", "moxe::widgets::DateEdit", "GroupBox1", {511, 91, 100, 21}, "", false},
        {"grd_display", "moxe::widgets::StringGrid", "Panel1", {10, 159, 758, 362}, "", true},
        {"sts_Message", "moxe::widgets::StatusBar", "client", {0, 597, 777, 30}, "", true},
    };
    auto window = open();
    // The client height is the status bar's top plus its height: 597 + 30 = 627.
    EXPECT_EQ(window->centralWidget()->size(), QSize(777, 627)); // the client area
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("조회관리(MOXET250Q)"));
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_EQ(window->font().family(), QStringLiteral("Gulim"));
    EXPECT_EQ(window->font().pixelSize(), 13);

    const auto& components = window->components();
    // components() may hold more than the table lists, so only a lower bound is checked.
    ASSERT_GE(components.size(), std::size(layout));
    moxe::test::expectLayout(*window, components, layout);
    // Each listed control is found by object name. All of them use Gulim except the banner, which
    // uses GulimChe.
    for (const auto& c : layout) {
        SCOPED_TRACE(c.name);
        auto* control = window->findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(control, nullptr);
        const bool banner = std::string(c.name) == "pnl_Program_Name";
        EXPECT_EQ(control->font().family(), QString::fromLatin1(banner ? "GulimChe" : "Gulim"));
    }
    const QFont banner = window->pnl_Program_Name->font();
    EXPECT_EQ(banner.pixelSize(), 16);
    EXPECT_TRUE(banner.bold());
    EXPECT_EQ(window->pnl_Program_Name->alignment(), Qt::AlignCenter);
    EXPECT_EQ(window->pnl_Command->bevelInner(), w::Panel::Bevel::Raised);
    EXPECT_FALSE(window->btn_Search_Topic->icon().isNull());
    EXPECT_EQ(window->cmb_dt_gbn->count(), 2);
    EXPECT_EQ(window->cmb_dt_gbn->itemText(1), QString::fromUtf8("입고일자기준"));

    const w::StatusBar& bar = *window->sts_Message;
    // Panel 1, 640 wide, carries the messages the inquiry tests read; panel 2 shows the operator.
    ASSERT_EQ(bar.panelCount(), 3);
    EXPECT_EQ(bar.panelWidth(0), 60);
    EXPECT_EQ(bar.panelWidth(1), 640);
    EXPECT_EQ(bar.panelWidth(2), 50);
    EXPECT_EQ(bar.panelAlignment(0), Qt::AlignHCenter);
    EXPECT_EQ(bar.panelDisplayText(0), QString::fromUtf8("메세지"));
}

TEST_F(MainWindowTest, StartUpLeavesFirstItemsTodayYesAndTheOperator) {
    auto window = open();
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(moxe::txclient::operatorIdentity().userId, "7059");

    // The expected list comes from loading Z074.dat the same way, so the test holds no code texts
    // of its own.
    moxe::shared::CodeItemList expected;
    moxe::shared::TZ0xxArray list;
    moxe::shared::LoadCodeCombo("Z074.dat", list, "", expected);
    ASSERT_GT(expected.count(), 0);
    EXPECT_EQ(window->cmb_gbn_target->currentIndex(), 0);
    EXPECT_EQ(window->cmb_gbn_target->currentText(), w::toQ(expected.items()[0]));
    EXPECT_EQ(window->codes_gbn_target.size(), static_cast<size_t>(expected.count()));
    // These five start on 전체 and offer more choices after it.
    for (QComboBox* box : {window->cmb_gen_st, window->cmb_gen_ed, window->cmb_gbn_loc,
                           window->cmb_gbn_saup, window->cmb_gbn_lstPh}) {
        EXPECT_EQ(box->currentIndex(), 0) << box->objectName().toStdString();
        EXPECT_EQ(box->currentText(), QString::fromUtf8("전체"));
        EXPECT_GT(box->count(), 1);
    }
    // The first code behind the age-band start list is made of '*' characters only.
    EXPECT_EQ(window->codes_gen_st.front().Code.find_first_not_of('*'), std::string::npos);
    EXPECT_EQ(window->cmb_dt_gbn->currentText(), QString::fromUtf8("현재일자기준"));
    EXPECT_EQ(window->dte_dt_st->date(), QDate::currentDate());
    EXPECT_EQ(window->dte_dt_ed->date(), QDate::currentDate());
    EXPECT_TRUE(window->rb1->isChecked());
    EXPECT_FALSE(window->rb2->isChecked());
    EXPECT_TRUE(window->rb3->isChecked());
    EXPECT_FALSE(window->rb4->isChecked());
    EXPECT_EQ(window->cmb_topic->count(), 0);
    EXPECT_EQ(window->cmb_topic->currentIndex(), -1);
    EXPECT_EQ(window->queryText(), "");
    // The operator's id in brackets, then the name, in CP949.
    EXPECT_EQ(window->sts_Message->panelText(2), cp949("[7059]가나다"));
    EXPECT_EQ(window->sts_Message->panelText(1), "");

    // Skin and pictures.
    EXPECT_EQ(window->SkinData1->skinFile(), "..\\Skin\\MoxeBlue.qss");
    EXPECT_TRUE(window->SkinData1->active());
    for (w::SpeedButton* b :
         {window->btn_Add, window->btn_Update, window->btn_Delete, window->btn_Inquiry,
          window->btn_query, window->btn_Excel, window->btn_Close})
        EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();

    // The grid as InitGrid leaves it.
    const w::StringGrid& g = *window->grd_display;
    // The header row plus one spare row. The label column is 280 wide and the ten count columns
    // are 80 each, 1,080 in all against the grid's width of 758.
    EXPECT_EQ(g.RowCount(), 2);
    EXPECT_EQ(g.ColCount(), 11);
    EXPECT_EQ(g.FixedRows(), 1);
    EXPECT_EQ(g.FixedCols(), 1);
    EXPECT_EQ(g.RowHeights(0), 21);
    EXPECT_EQ(g.ColWidths(0), 280);
    for (int c = 1; c <= 10; ++c)
        EXPECT_EQ(g.ColWidths(c), 80);
    EXPECT_EQ(g.Cells(0, 0), "");
    EXPECT_EQ(g.Cells(1, 0), cp949("10대"));
    EXPECT_EQ(g.Cells(9, 0), cp949("90대"));
    EXPECT_EQ(g.Cells(10, 0), cp949("합계"));

    // The task bar's title and the caption differ.
    EXPECT_EQ(moxe::platform::applicationTitle(), cp949("설문결과 통계 조회 (연령)(MOXET250Q)"));
}

// Creation stops at the step that needs Z076.dat. The single error box carries the exception's
// text, yet the window opens, and the operator read earlier is already set.
TEST_F(MainWindowTest, AMissingCodeTableIsReportedAndTheWindowStillOpens) {
    fs::remove(root->path() / "data" / "Z076.dat");
    auto window = open();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "File not found");
    EXPECT_EQ(dialogs.boxes[0].caption, texts().applicationTitle);
    EXPECT_EQ(dialogs.boxes[0].icon, moxe::platform::MsgIcon::Error);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(moxe::txclient::operatorIdentity().displayName, cp949("가나다"));
    // The boxes before the failing one are filled; the rest of the creation did not run.
    EXPECT_GT(window->cmb_gen_ed->count(), 0);
    EXPECT_EQ(window->cmb_gbn_loc->count(), 0);
    EXPECT_EQ(window->cmb_gbn_saup->count(), 0);
    EXPECT_TRUE(window->btn_Close->icon().isNull());
    EXPECT_EQ(window->sts_Message->panelText(2), "");
    EXPECT_EQ(window->grd_display->ColCount(), 11); // the grid keeps its designed shape
    // The designed column count stays, but header texts such as 10대 are absent.
    EXPECT_EQ(window->grd_display->Cells(1, 0), "");
}

TEST_F(MainWindowTest, AMissingIconFolderIsReportedAndTheWindowStillOpens) {
    fs::remove_all(root->path() / "Icons");
    auto window = open();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    const std::string& text = dialogs.boxes[0].text;
    // The message begins with Cannot open file " and names the missing bitmap. The name may appear
    // in CP949 or in UTF-8, so both forms are accepted.
    EXPECT_EQ(text.rfind("Cannot open file \"", 0), 0u) << text;
    // btn_Add comes first in the component order.
    EXPECT_TRUE(text.find(cp949("등록.bmp")) != std::string::npos ||
                text.find("등록.bmp") != std::string::npos)
        << text;
    EXPECT_EQ(dialogs.boxes[0].icon, moxe::platform::MsgIcon::Error);
    EXPECT_TRUE(window->isVisible());
    // Steps before the pictures ran; the grid and the status bar did not.
    EXPECT_EQ(window->cmb_gbn_lstPh->currentIndex(), 0);
    EXPECT_TRUE(window->rb1->isChecked());
    EXPECT_EQ(window->dte_dt_st->date(), QDate::currentDate());
    EXPECT_TRUE(window->btn_Add->icon().isNull());
    EXPECT_EQ(window->grd_display->Cells(10, 0), "");
    EXPECT_EQ(window->sts_Message->panelText(2), "");
}

// btn_Add, btn_Update and btn_Delete are disabled from the start. Locking and unlocking change
// only the four toolbar buttons and leave the other controls as they were.
TEST_F(MainWindowTest, ToolbarLockingTouchesExactlyItsFourButtons) {
    auto window = open();
    const std::vector<QWidget*> four = {window->btn_Inquiry, window->btn_query, window->btn_Excel,
                                        window->btn_Close};
    const std::vector<QWidget*> dead = {window->btn_Add, window->btn_Update, window->btn_Delete};
    const std::vector<QWidget*> others = {window->btn_Search_Topic, window->grd_display,
                                          window->cmb_topic};
    auto enabled = [](const std::vector<QWidget*>& ws) {
        std::vector<bool> e;
        for (QWidget* x : ws)
            e.push_back(x->isEnabled());
        return e;
    };
    // The other controls' states are recorded first, so the check compares against their own
    // starting state rather than assuming one.
    const auto othersBefore = enabled(others);
    window->DisableButtons();
    EXPECT_EQ(enabled(four), std::vector<bool>(4, false));
    EXPECT_EQ(enabled(dead), std::vector<bool>(3, false));
    EXPECT_EQ(enabled(others), othersBefore);
    window->EnableButtons();
    EXPECT_EQ(enabled(four), std::vector<bool>(4, true));
    EXPECT_EQ(enabled(dead), std::vector<bool>(3, false)); // never enabled by anything
    EXPECT_EQ(enabled(others), othersBefore);

    // The dead buttons take no click.
    for (QWidget* b : dead) {
        // A disabled button emits no clicked signal, so the count stays at 0.
        QSignalSpy clicked(static_cast<QAbstractButton*>(b), &QAbstractButton::clicked);
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(clicked.count(), 0);
    }
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(MainWindowTest, CloseButtonEndsTheProgram) {
    auto window = open();
    // Closing the last primary window quits the event loop.
    EXPECT_TRUE(window->testAttribute(Qt::WA_QuitOnClose));
    // With no parent it is a top-level window; the suite setting keeps the event loop running
    // after it closes.
    EXPECT_EQ(window->parentWidget(), nullptr);
    QTest::mouseClick(window->btn_Close, Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, GridPainterKeepsRowsAt21AndTheHeaderOnButtonFace) {
    auto window = open();
    w::StringGrid& g = *window->grd_display;
    // Four rows give one row whose height can be changed and one row to select.
    g.setRowCount(4);
    g.setCells(0, 1, cp949("1.만족도 - 매우 만족"));
    g.setCells(3, 1, "1,234,567");
    g.setRowHeights(2, 35); // the painter puts every row it paints back to 21
    g.setRow(1);
    // Grabbing the image paints the grid, and painting is the point at which row heights are set
    // back to 21.
    const QImage image = g.grab().toImage();
    EXPECT_EQ(g.RowHeights(2), 21);
    const QColor face = g.palette().color(QPalette::Button);
    const QRect header = g.CellRect(4, 0);
    // The sample is taken two pixels inside the cell to stay clear of its grid lines; header cells
    // keep the button face colour.
    EXPECT_EQ(image.pixelColor(header.left() + 2, header.top() + 2), face);
    const QRect label = g.CellRect(0, 1); // the fixed column keeps the fixed colour
    EXPECT_EQ(image.pixelColor(label.right() - 2, label.top() + 2), face);
    const QRect count = g.CellRect(5, 1); // the selected row is highlighted
    EXPECT_EQ(image.pixelColor(count.left() + 2, count.top() + 2),
              g.palette().color(QPalette::Highlight));
}

} // namespace
