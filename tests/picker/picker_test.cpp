/*
 * Drives the survey picker window in a Qt test application and checks its layout, its state on
 * opening and its searches. It also checks the topic item a double-click hands back to the main
 * window's combo box. PickerTest builds a main window holding a combo box named cmb_topic,
 * constructs the picker on both and shows it. The subclasses decide what answers a search:
 * SurveyServer, a ScriptedHost that scripts replies and records requests, or nothing.
 * RecordingDialogs collects the message boxes the picker raises, so tests check their text and
 * icon.
 */
#include "picker/picker_window.h"

#include "picker/topic_item.h"
#include "platform/dialogs.h"
#include "screens_fixture.h"
#include "support/recording_dialogs.h"
#include "text/cp949.h"
#include "txclient/standard_call.h"
#include "widgets/date_edit.h"
#include "widgets/gui_test_app.h"
#include "widgets/layout_table_check.h"
#include "widgets/panel.h"
#include "widgets/qt_text.h"
#include "widgets/speed_button.h"
#include "widgets/status_bar.h"
#include "widgets/string_grid.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using moxe::picker::Tfm_MOXET250Q_CHILD;
using moxe::test::doubleClickCell;
using moxe::text::cp949;
using moxe::text::toUtf8;
namespace fs = std::filesystem;
namespace w = moxe::widgets;

namespace {

// The picker with a stand-in for the main window: a window holding the topic box.
class PickerTest : public ::testing::Test {
protected:
    // The picker hides itself and the main window is hidden in several tests; without this,
    // closing the last visible window could quit the application.
    static void SetUpTestSuite() {
        moxe::test::guiApp();
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }
    void SetUp() override {
        moxe::platform::setApplicationTitle(cp949("설문결과 통계 조회 (연령)(MOXET250Q)"));
    }
    // The picker is built on references to the topic box and the main window, so it goes first;
    // the topic box is the main window's Qt child and goes with it.
    void TearDown() override {
        picker.reset();
        mainWindow.reset();
    }

    // Creates both windows and opens the picker as the topic button does.
    void openPicker() {
        // Both windows are made anew on each call, so a test can reset the picker, change the root
        // and open it again.
        mainWindow = std::make_unique<QWidget>();
        topicBox = new QComboBox(mainWindow.get());
        topicBox->setObjectName(QStringLiteral("cmb_topic"));
        picker = std::make_unique<Tfm_MOXET250Q_CHILD>(*topicBox, *mainWindow);
        EXPECT_FALSE(picker->isVisible());
        picker->show();
        // Construction alone does not show the window; this waits until it is on screen before any
        // click.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(picker.get()));
    }

    // Sets the criteria and clicks "조회".
    void search(const char* from, const char* to, int kind = 0, int state = 0) {
        // Dates are set as YYYY-MM-DD text, and kind and state go by index, with 0 meaning start
        // date and all.
        picker->dte_dt_st->setDateText(from);
        picker->dte_dt_ed->setDateText(to);
        picker->cmb_dt_gbn->setCurrentIndex(kind);
        picker->cmb_prog_sts->setCurrentIndex(state);
        QTest::mouseClick(picker->btn_Inquiry, Qt::LeftButton);
    }

    // Column `col` of the grid's rows below the header, in UTF-8.
    std::vector<std::string> column(int col) const {
        std::vector<std::string> cells;
        // Row 0 is skipped as the header, even after an empty search makes it an ordinary row.
        for (int row = 1; row < picker->grd_display->RowCount(); ++row)
            cells.push_back(toUtf8(picker->grd_display->Cells(col, row)));
        return cells;
    }
    // Panel 1 carries the message; panel 0 holds its label and panel 2 the user.
    std::string status() const { return toUtf8(picker->sts_Message->panelText(1)); }

    moxe::test::RecordingDialogs dialogs;
    std::unique_ptr<QWidget> mainWindow;
    QComboBox* topicBox = nullptr;
    std::unique_ptr<Tfm_MOXET250Q_CHILD> picker;
};

// Picker tests against moxe-monitor over the fixture surveys.
class PickerServiceTest : public PickerTest {
protected:
    void SetUp() override {
        PickerTest::SetUp();
        server = std::make_unique<moxe::test::SurveyServer>();
        openPicker();
    }
    // Reverses SetUp: the picker goes before the server it searched.
    void TearDown() override {
        PickerTest::TearDown();
        server.reset();
    }
    std::unique_ptr<moxe::test::SurveyServer> server;
};

// Picker tests against moxe-screens-host.
class PickerScriptTest : public PickerTest {
protected:
    void SetUp() override {
        PickerTest::SetUp();
        root = std::make_unique<moxe::test::TempRoot>();
        root->enterBin();
        host = std::make_unique<moxe::test::ScriptedHost>();
        openPicker();
    }
    void TearDown() override {
        PickerTest::TearDown();
        host.reset();
        root.reset();
    }
    std::unique_ptr<moxe::test::TempRoot> root;
    std::unique_ptr<moxe::test::ScriptedHost> host;
};

// Picker tests that need no service.
class PickerWindowTest : public PickerTest {
protected:
    void SetUp() override {
        PickerTest::SetUp();
        // The root holds the icon pictures the picker reads while it is built; the
        // unreadable-picture test removes one.
        root = std::make_unique<moxe::test::TempRoot>();
        root->enterBin();
        openPicker();
    }
    void TearDown() override {
        PickerTest::TearDown();
        root.reset();
    }
    std::unique_ptr<moxe::test::TempRoot> root;
};

TEST_F(PickerWindowTest, EveryControlIsWhereTheLayoutPutsIt) {
    const char* speed = "moxe::widgets::SpeedButton";
    const char* label = "QLabel";
    // Each row gives a control's name, class, parent, rectangle (x, y, width, height), caption and
    // one flag. The count is checked first, so no control is missing or extra before positions are
    // compared.
    const moxe::test::LayoutRow layout[] = {
        {"pnl_Command", "moxe::widgets::Panel", "client", {0, 0, 795, 50}, "", true},
        {"btn_Add", speed, "pnl_Command", {17, 5, 84, 41}, "등록", false},
        {"btn_Update", speed, "pnl_Command", {101, 5, 84, 41}, "수정", false},
        {"btn_Delete", speed, "pnl_Command", {185, 5, 84, 41}, "삭제", false},
        {"btn_Inquiry", speed, "pnl_Command", {269, 5, 84, 41}, "조회", true},
        {"btn_Link", speed, "pnl_Command", {353, 5, 84, 41}, "연결", false},
        {"btn_Print", speed, "pnl_Command", {437, 5, 84, 41}, "출력", false},
        {"btn_Excel", speed, "pnl_Command", {521, 5, 84, 41}, "엑셀", false},
        {"btn_Close", speed, "pnl_Command", {605, 5, 84, 41}, "닫기", true},
        {"pnl_Program_Name",
         "moxe::widgets::Banner",
         "client",
         {0, 50, 795, 23},
         "상담원 설문 내용 조회",
         true},
        {"Panel1", "moxe::widgets::Panel", "client", {1, 75, 792, 38}, "", true},
        {"Bevel2", "QFrame", "Panel1", {8, 9, 65, 21}, "", true},
        {"Label1", label, "Panel1", {20, 13, 38, 13}, "일   자", true},
        {"cmb_dt_gbn", "QComboBox", "Panel1", {80, 9, 121, 21}, "", true},
        {"dte_dt_st", "moxe::widgets::DateEdit", "Panel1", {208, 10, 100, 21}, "", true},
        {"Label3", label, "Panel1", {323, 13, 10, 13}, "~", true},
        {"dte_dt_ed", "moxe::widgets::DateEdit", "Panel1", {344, 10, 100, 21}, "", true},
        {"Bevel3", "QFrame", "Panel1", {494, 9, 95, 21}, "", true},
        {"Label2", label, "Panel1", {506, 13, 64, 13}, "진 행 상 태", true},
        {"cmb_prog_sts", "QComboBox", "Panel1", {598, 9, 125, 21}, "", true},
        {"grd_display", "moxe::widgets::StringGrid", "client", {0, 113, 793, 425}, "", true},
        {"sts_Message", "moxe::widgets::StatusBar", "client", {0, 539, 795, 30}, "", true},
    };
    ASSERT_EQ(picker->components().size(), std::size(layout));
    moxe::test::expectLayout(*picker, picker->components(), layout);
    EXPECT_EQ(picker->windowTitle(), QStringLiteral("조회관리(MOXET250Q_CHILD)"));
    EXPECT_EQ(picker->centralWidget()->size(), QSize(795, 569));
    EXPECT_FALSE(picker->windowIcon().isNull());
    EXPECT_EQ(picker->font().pixelSize(), 11);
    EXPECT_EQ(picker->font().families().value(0), QStringLiteral("MS Sans Serif"));
    // These labels and inputs use 13-pixel Gulim over the window's 11-pixel MS Sans Serif, while
    // cmb_prog_sts keeps the window font.
    for (const char* name :
         {"Label1", "Label2", "Label3", "cmb_dt_gbn", "dte_dt_st", "dte_dt_ed", "grd_display"}) {
        SCOPED_TRACE(name);
        const QFont f = picker->findChild<QWidget*>(QString::fromLatin1(name))->font();
        EXPECT_EQ(f.family(), QStringLiteral("Gulim"));
        EXPECT_EQ(f.pixelSize(), 13);
    }
    EXPECT_EQ(picker->cmb_prog_sts->font().pixelSize(), 11);
    const QFont banner = picker->pnl_Program_Name->font();
    EXPECT_EQ(banner.family(), QStringLiteral("GulimChe"));
    EXPECT_EQ(banner.pixelSize(), 16);
    EXPECT_TRUE(banner.bold());
    // Only the date kind box is editable, which the typed-kind test relies on.
    EXPECT_TRUE(picker->cmb_dt_gbn->isEditable());
    EXPECT_FALSE(picker->cmb_prog_sts->isEditable());
}

TEST_F(PickerWindowTest, OpensWithTheCreationState) {
    const QDate today = QDate::currentDate();
    // The range opens as the last 30 days up to today.
    EXPECT_EQ(picker->dte_dt_st->date(), today.addDays(-30));
    EXPECT_EQ(picker->dte_dt_ed->date(), today);
    EXPECT_EQ(picker->cmb_dt_gbn->currentText(), QStringLiteral("설문시작일"));
    ASSERT_EQ(picker->cmb_dt_gbn->count(), 2);
    EXPECT_EQ(picker->cmb_dt_gbn->itemText(1), QStringLiteral("설문종료일"));
    EXPECT_EQ(picker->cmb_prog_sts->currentIndex(), 0);
    EXPECT_EQ(toUtf8(picker->sts_Message->panelText(0)), "메세지");
    EXPECT_EQ(toUtf8(picker->sts_Message->panelText(2)), "[7059]가나다");
    EXPECT_EQ(picker->sts_Message->panelWidth(1), 640);

    // The progress states: the label up to byte 40, the code in byte 41.
    const std::pair<const char*, char> states[] = {
        {"전체", '*'}, {"진행중", 'Y'}, {"설문완료", 'N'}};
    ASSERT_EQ(picker->cmb_prog_sts->count(), 3);
    for (int i = 0; i < 3; ++i) {
        const std::string item = w::fromQ(picker->cmb_prog_sts->itemText(i));
        const std::string label = cp949(states[i].first);
        ASSERT_EQ(item.size(), 41u);
        EXPECT_EQ(item.substr(0, label.size()), label);
        EXPECT_EQ(item.substr(label.size(), 40 - label.size()),
                  std::string(40 - label.size(), ' '));
        EXPECT_EQ(item[40], states[i].second);
    }

    // The survey list: header and one empty row, nine columns, three of them hidden.
    auto& g = *picker->grd_display;
    EXPECT_EQ(g.RowCount(), 2);
    EXPECT_EQ(g.ColCount(), 9);
    EXPECT_EQ(g.FixedRows(), 1);
    EXPECT_EQ(g.FixedCols(), 0);
    EXPECT_EQ(g.RowHeights(0), 21);
    // -1 marks the three hidden columns: work date, serial number and date kind code.
    const int widths[] = {50, -1, -1, -1, 180, 100, 100, 120, 240};
    const char* headers[] = {"SEQ",          "작업일자",       "작업일련번호",
                             "일자기준코드", "일자기준코드명", "시작일자",
                             "종료일자",     "진행상태",       "설문주제"};
    for (int col = 0; col < 9; ++col) {
        EXPECT_EQ(g.ColWidths(col), widths[col]) << col;
        EXPECT_EQ(toUtf8(g.Cells(col, 0)), headers[col]) << col;
        // Row 1 is an empty data row below the header.
        EXPECT_EQ(g.Cells(col, 1), "") << col;
    }
    // The pictures of the toolbar: every button of the glyph table has one.
    for (auto* b : {picker->btn_Add, picker->btn_Update, picker->btn_Delete, picker->btn_Inquiry,
                    picker->btn_Link, picker->btn_Print, picker->btn_Excel, picker->btn_Close})
        EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
    EXPECT_TRUE(dialogs.boxes.empty());
}

// The popup's delegate shows the names only and sizes items narrower than the box, while
// currentText still holds the whole 41-byte item with its code.
TEST_F(PickerWindowTest, TheStatePopupShowsTheNamesOnlyAndFitsTheBox) {
    QComboBox& box = *picker->cmb_prog_sts;
    box.showPopup();
    QAbstractItemView* view = box.view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    const char* names[] = {"전체", "진행중", "설문완료"};
    for (int i = 0; i < 3; ++i) {
        QStyleOptionViewItem option;
        option.initFrom(view);
        const QModelIndex index = box.model()->index(i, 0);
        auto* delegate = qobject_cast<QStyledItemDelegate*>(view->itemDelegateForIndex(index));
        ASSERT_NE(delegate, nullptr);
        EXPECT_EQ(toUtf8(w::fromQ(delegate->displayText(index.data(), QLocale()))), names[i]);
        // An item's width is its name's, far below that of 40 columns and a code.
        EXPECT_LT(delegate->sizeHint(option, index).width(), box.width()) << names[i];
    }
    EXPECT_LE(view->window()->width(), box.width());
    box.hidePopup();
    // What the search reads is still the whole item, code and all.
    box.setCurrentIndex(2);
    EXPECT_EQ(w::fromQ(box.currentText()).back(), 'N');
}

// Removing one bitmap from the root's icon pack makes picture loading fail with exactly one error
// box, and the picker still opens.
TEST_F(PickerWindowTest, APictureThatCannotBeReadIsReportedAndTheWindowStillOpens) {
    picker.reset();
    fs::remove(root->path() / "Icons" / "Blue Icon Pack" / toUtf8(cp949("조회.bmp")));
    openPicker();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].icon, moxe::platform::MsgIcon::Error);
    EXPECT_NE(dialogs.boxes[0].text.find("Cannot open file"), std::string::npos);
    // The steps after the pictures did not run; the grid and the dates did.
    EXPECT_EQ(picker->sts_Message->panelText(2), "");
    EXPECT_EQ(picker->grd_display->ColWidths(1), -1);
    EXPECT_EQ(picker->dte_dt_ed->date(), QDate::currentDate());
}

// Width counts the bytes of the trimmed text, and the padding goes after the untrimmed text. For "
// " at width 2 the trimmed length is 0, so 2 blanks follow the 3 already there. The fill need not
// be a blank: "7" with '0' at width 3 gives "700".
TEST(PadRight, FillsToTheWidthCountingBytesOfTheTrimmedText) {
    struct Case {
        const char* text;
        int width;
        const char* expected;
    };
    const Case cases[] = {
        {"abc", 5, "abc  "},
        {" ab ", 5, " ab    "},       // trimmed length 2: three blanks after the untrimmed text
        {"\tab\r", 4, "\tab\r  "},    // control characters count as blanks
        {"분실폰", 10, "분실폰    "}, // a syllable counts two bytes
        {"abcdef", 3, "abcdef"},      // never cut
        {"abc", 3, "abc"},
        {"", 3, "   "},
        {"   ", 2, "     "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tfm_MOXET250Q_CHILD::PadRight(cp949(c.text), ' ', c.width), cp949(c.expected))
            << c.text;
    EXPECT_EQ(Tfm_MOXET250Q_CHILD::PadRight("7", '0', 3), "700");
}

// The fixture's three surveys of 2008 come back sorted by start date, latest first, with SEQ
// numbered from 1. Work date, serial and date kind code fill the hidden columns.
TEST_F(PickerServiceTest, ASearchListsTheSurveysOfTheDateRange) {
    search("2008-01-01", "2008-12-31");
    EXPECT_TRUE(dialogs.boxes.empty());
    auto& g = *picker->grd_display;
    ASSERT_EQ(g.RowCount(), 4);
    EXPECT_EQ(g.FixedRows(), 1);
    // By start date, the latest first.
    EXPECT_EQ(column(0), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(column(1), (std::vector<std::string>{"20080101", "20080315", "20080102"}));
    EXPECT_EQ(column(2), (std::vector<std::string>{"5", "123", "12"}));
    EXPECT_EQ(column(3), (std::vector<std::string>{"2", "1", "1"}));
    EXPECT_EQ(column(4),
              (std::vector<std::string>{"입고일자기준", "현재일자기준", "현재일자기준"}));
    EXPECT_EQ(column(5), (std::vector<std::string>{"2008-12-01", "2008-03-01", "2008-01-01"}));
    EXPECT_EQ(column(6), (std::vector<std::string>{"2008-12-31", "2008-03-31", "2008-12-31"}));
    EXPECT_EQ(column(7), (std::vector<std::string>{"진행중", "진행중", "설문완료"}));
    EXPECT_EQ(column(8), (std::vector<std::string>{"분실폰찾기만족", "임대폰 대여 서비스 조사",
                                                   "습득폰 반환 절차 조사"}));
    EXPECT_EQ(status(), " 3건이 조회 되었습니다.");
    EXPECT_EQ(picker->surveyRows(), 3);
    // The search leaves its three buttons enabled, btn_Link among them; the others stay off.
    EXPECT_TRUE(picker->btn_Inquiry->isEnabled());
    EXPECT_TRUE(picker->btn_Link->isEnabled());
    EXPECT_TRUE(picker->btn_Close->isEnabled());
    for (auto* b : {picker->btn_Add, picker->btn_Update, picker->btn_Delete, picker->btn_Print,
                    picker->btn_Excel})
        EXPECT_FALSE(b->isEnabled());
    // The search ends with the grid's pointer back to the arrow.
    EXPECT_EQ(g.cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(picker->btn_Link, Qt::LeftButton); // no action
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(g.RowCount(), 4);
}

TEST_F(PickerServiceTest, ASearchThatFindsNothingLeavesTheHeaderAlone) {
    search("2008-01-01", "2008-12-31");
    search("2007-01-01", "2007-12-31");
    auto& g = *picker->grd_display;
    // An empty result leaves one row and no fixed rows, and the header keeps its text.
    EXPECT_EQ(g.RowCount(), 1);
    EXPECT_EQ(g.FixedRows(), 0);
    EXPECT_EQ(toUtf8(g.Cells(8, 0)), "설문주제");
    // A search that finds nothing still writes its count, 0.
    EXPECT_EQ(status(), " 0건이 조회 되었습니다.");
    EXPECT_TRUE(dialogs.boxes.empty());

    // The header row is now an ordinary row: a double-click on it hands nothing back.
    topicBox->addItem(QStringLiteral("earlier"));
    doubleClickCell(g, 8, 0);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(topicBox->count(), 1);
    EXPECT_EQ(topicBox->itemText(0), QStringLiteral("earlier"));

    // The next search restores the fixed header.
    search("2008-01-01", "2008-12-31");
    EXPECT_EQ(g.RowCount(), 4);
    EXPECT_EQ(g.FixedRows(), 1);
}

// Kind picks which date is compared with the range, and state picks the code sent (*, Y or N from
// byte 41 of the item). The wider range through 2009 adds a finished survey with work date
// 20090601.
TEST_F(PickerServiceTest, DateKindAndProgressStateChooseTheSurveys) {
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        int kind;  // 0 start date, 1 end date
        int state; // 0 all, 1 in progress, 2 finished
        std::vector<std::string> workDates;
    };
    const Case cases[] = {
        // Only two surveys end on that day, and none starts on it: "1" went out.
        {"by end date", "2008-12-31", "2008-12-31", 1, 0, {"20080101", "20080102"}},
        {"by start date", "2008-12-31", "2008-12-31", 0, 0, {}},
        {"in progress", "2008-01-01", "2009-12-31", 0, 1, {"20080101", "20080315"}},
        {"finished", "2008-01-01", "2009-12-31", 0, 2, {"20090601", "20080102"}},
        // "*" selects both states.
        {"all", "2008-01-01", "2009-12-31", 0, 0, {"20090601", "20080101", "20080315", "20080102"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        search(c.from, c.to, c.kind, c.state);
        EXPECT_EQ(column(1), c.workDates);
        EXPECT_EQ(status(), " " + std::to_string(c.workDates.size()) + "건이 조회 되었습니다.");
    }
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(PickerServiceTest, ATypedDateKindIsRefusedByTheServiceWithoutAMessage) {
    search("2008-01-01", "2008-12-31");
    // setEditText puts text into the editable box that matches neither of its two items.
    picker->cmb_dt_gbn->setEditText(QStringLiteral("아무거나"));
    QTest::mouseClick(picker->btn_Inquiry, Qt::LeftButton);
    // The service refuses the date kind "-1": header only, nothing shown, status as it was.
    EXPECT_EQ(picker->grd_display->RowCount(), 1);
    EXPECT_EQ(status(), " 3건이 조회 되었습니다.");
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_TRUE(picker->btn_Inquiry->isEnabled());
}

TEST_F(PickerServiceTest, ButtonsAndPointerAreLockedWhileTheSearchRuns) {
    struct Seen {
        bool inquiry, link, close;
        Qt::CursorShape cursor;
    };
    std::vector<Seen> seen;
    // OnBeforCall fires once during the search, so it records the buttons and the grid's cursor
    // while the call is running.
    picker->TMAX.OnBeforCall = [&](moxe::txclient::TTMAX&, const std::string&, const std::string&) {
        seen.push_back({picker->btn_Inquiry->isEnabled(), picker->btn_Link->isEnabled(),
                        picker->btn_Close->isEnabled(), picker->grd_display->cursor().shape()});
    };
    search("2008-01-01", "2008-12-31");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].inquiry);
    EXPECT_FALSE(seen[0].link);
    EXPECT_FALSE(seen[0].close);
    EXPECT_EQ(seen[0].cursor, Qt::WaitCursor);
    // Afterwards the lock is lifted and the grid has the focus.
    EXPECT_TRUE(picker->btn_Inquiry->isEnabled());
    EXPECT_EQ(picker->grd_display->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(picker->grd_display->hasFocus());
}

TEST_F(PickerServiceTest, AnErrorPartWayStillUnlocksTheWindow) {
    search("2008-01-01", "2008-12-31");
    // A throwing hook makes the search fail part-way; the exception text reaches the error box
    // unchanged. Afterwards both HasBuffer and Active are false.
    picker->TMAX.OnBeforCall = [](moxe::txclient::TTMAX&, const std::string&, const std::string&) {
        throw std::runtime_error("broken handler");
    };
    QTest::mouseClick(picker->btn_Inquiry, Qt::LeftButton);
    // The error reaches the general error report; the window is usable again.
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "broken handler");
    EXPECT_EQ(dialogs.boxes[0].icon, moxe::platform::MsgIcon::Error);
    EXPECT_EQ(picker->grd_display->RowCount(), 1);
    EXPECT_TRUE(picker->btn_Inquiry->isEnabled());
    EXPECT_TRUE(picker->btn_Close->isEnabled());
    EXPECT_EQ(picker->grd_display->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(picker->TMAX.HasBuffer());
    EXPECT_FALSE(picker->TMAX.Active());
}

TEST_F(PickerServiceTest, ADoubleClickHandsTheSurveyBackAsA113ByteTopicItem) {
    topicBox->addItem(QStringLiteral("earlier"));
    search("2008-01-01", "2008-12-31");
    doubleClickCell(*picker->grd_display, 5, 1);

    // The item is the topic padded to 100 bytes, the 8-byte work date, 2 blanks and the serial
    // padded to 3 bytes. Here that is 14 bytes of 분실폰찾기만족 plus 86 blanks, then 20080101, 2 blanks,
    // 5 and 2 blanks: 113. It replaces the box's items, and a double-click on any column of the
    // row works.
    const std::string item = moxe::picker::topicItemBytes(*topicBox, 0);
    const std::string expected = cp949("분실폰찾기만족") + std::string(86, ' ') + "20080101" +
                                 std::string(2, ' ') + "5" + std::string(2, ' ');
    EXPECT_EQ(item, expected);
    EXPECT_EQ(item.size(), 113u);
    EXPECT_EQ(topicBox->count(), 1);
    EXPECT_EQ(w::fromQ(topicBox->itemText(0)), expected);
    EXPECT_EQ(topicBox->currentIndex(), -1); // the main window selects it when shown
    // Choosing hides the picker and shows the main window.
    EXPECT_FALSE(picker->isVisible());
    EXPECT_TRUE(mainWindow->isVisible());

    // A serial number of three digits fills its field.
    mainWindow->hide();
    picker->show();
    doubleClickCell(*picker->grd_display, 8, 2);
    const std::string second = moxe::picker::topicItemBytes(*topicBox, 0);
    // From byte 100: the date, two blanks, and 123 with no padding left.
    EXPECT_EQ(second.substr(100), "20080315  123");
    EXPECT_EQ(second.size(), 113u);
}

TEST_F(PickerServiceTest, ADoubleClickBeforeAnySearchIsIgnored) {
    topicBox->addItem(QStringLiteral("earlier"));
    // Row 1 is the empty row the grid opens with; a double-click on it hands nothing back, and the
    // picker stays open.
    doubleClickCell(*picker->grd_display, 0, 1);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_FALSE(mainWindow->isVisible());
    EXPECT_EQ(topicBox->count(), 1);
    EXPECT_EQ(topicBox->itemText(0), QStringLiteral("earlier"));
}

TEST_F(PickerServiceTest, ClosingWithoutAChoiceKeepsTheTopicBoxAndTheResults) {
    topicBox->addItem(QStringLiteral("earlier"));
    search("2008-01-01", "2008-12-31");
    // Closing hides the picker and shows the main window, leaving the box's earlier item in place.
    QTest::mouseClick(picker->btn_Close, Qt::LeftButton);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_TRUE(mainWindow->isVisible());
    EXPECT_EQ(topicBox->count(), 1);
    EXPECT_EQ(topicBox->itemText(0), QStringLiteral("earlier"));

    // Shown again, it still holds the last search; the close box works the same way.
    mainWindow->hide();
    picker->show();
    EXPECT_EQ(picker->grd_display->RowCount(), 4);
    EXPECT_EQ(status(), " 3건이 조회 되었습니다.");
    // The dates keep what the search set.
    EXPECT_EQ(picker->dte_dt_st->Text(), "2008-01-01");
    picker->close();
    EXPECT_FALSE(picker->isVisible());
    EXPECT_TRUE(mainWindow->isVisible());
    EXPECT_EQ(topicBox->itemText(0), QStringLiteral("earlier"));
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(PickerServiceTest, EachFailureOfTheCallSequenceShowsItsMessage) {
    search("2008-01-01", "2008-12-31");
    // A successful search first records the status, which each failed search below must leave
    // unchanged.
    const std::string found = status();

    // The monitor is down: only the reachability message.
    server->stopMonitor();
    search("2008-01-01", "2008-12-31");
    EXPECT_EQ(dialogs.textsUtf8(),
              (std::vector<std::string>{"[DELM_MOXEPRJ] TMAX Server를 찾을수 없습니다."}));
    EXPECT_EQ(picker->grd_display->RowCount(), 1);
    EXPECT_EQ(status(), found);
    EXPECT_TRUE(picker->btn_Inquiry->isEnabled());

    // No environment file, in a fresh process state: the component's box ending in "()", then
    // the reachability message with no label between its brackets.
    picker.reset();
    mainWindow.reset();
    // Removing tmax.env takes away the labelled entry. The picker is rebuilt so its call component
    // starts without state from earlier searches.
    fs::remove(server->root().path() / "drive_c" / "WINDOWS" / "system32" / "tmax.env");
    openPicker();
    // Clearing drops the box of the monitor-down search, so only the two of this search are
    // counted.
    dialogs.clear();
    search("2008-01-01", "2008-12-31");
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    const std::string first = toUtf8(dialogs.boxes[0].text);
    EXPECT_EQ(first.substr(first.size() - 2), "()");
    EXPECT_EQ(toUtf8(dialogs.boxes[1].text), "[] TMAX Server를 찾을수 없습니다.");
    EXPECT_EQ(picker->grd_display->RowCount(), 1);
    EXPECT_FALSE(picker->TMAX.HasBuffer());
}

TEST_F(PickerScriptTest, ATopicOver100BytesIsHandedBackWhole) {
    // The 14 syllables take 28 bytes in CP949, and the 80 x's bring the topic to 108. It stays
    // whole, so the item is 108 + 8 + 2 + 3 = 121 bytes.
    const std::string longTopic =
        "가나다라마바사아자차카타파하" + std::string(80, 'x'); // 108 bytes
    host->script("MOXET100P",
                 {"INT100 1", "STR101 20080101", "INT102 5", "STR103 1", "STR104 현재일자기준",
                  "STR105 20080101", "STR106 20081231", "STR107 진행중", "STR108 " + longTopic});
    search("2008-01-01", "2008-12-31");
    ASSERT_EQ(picker->grd_display->RowCount(), 2);
    doubleClickCell(*picker->grd_display, 8, 1);
    const std::string item = moxe::picker::topicItemBytes(*topicBox, 0);
    EXPECT_EQ(item, cp949(longTopic) + "20080101  5  ");
    EXPECT_EQ(item.size(), 121u);

    // The request as the picker put it.
    const auto requests = host->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], "MOXET100P\tINF002=7059\tINF002=가나다\tINF002=DELM\tINF003=MOXET100P"
                           "\tINF001=S01\tSTR001=0\tSTR002=20080101\tSTR003=20081231\tSTR004=*");
}

TEST_F(PickerScriptTest, OnlyTheRowsTheReplyHoldsAreListed) {
    struct Case {
        const char* name;
        int announced;
        int held;
        int listed;
    };
    // The grid lists the smaller of the announced count and the rows the reply holds, and none for
    // a negative count. So 5 announced with 2 held lists 2, 1 with 2 lists 1, and two billion
    // lists 2.
    const Case cases[] = {
        {"more announced than held", 5, 2, 2},
        {"a huge count", 2000000000, 2, 2},
        {"a negative count", -3, 2, 0},
        {"fewer announced than held", 1, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each held row has a work date, a serial and a topic numbered from 1, so the last listed
        // row's topic names the count.
        std::vector<std::string> reply{"INT100 " + std::to_string(c.announced)};
        for (int i = 0; i < c.held; ++i) {
            reply.push_back("STR101 2008010" + std::to_string(i + 1));
            reply.push_back("INT102 " + std::to_string(i + 1));
            reply.push_back("STR108 주제 " + std::to_string(i + 1));
        }
        host->script("MOXET100P", reply);
        search("2008-01-01", "2008-12-31");
        EXPECT_EQ(picker->grd_display->RowCount(), 1 + c.listed);
        // The status count follows the rows listed, not the count announced.
        EXPECT_EQ(status(), " " + std::to_string(c.listed) + "건이 조회 되었습니다.");
        if (c.listed > 0) {
            EXPECT_EQ(toUtf8(picker->grd_display->Cells(8, c.listed)),
                      "주제 " + std::to_string(c.listed));
        }
    }
}

TEST_F(PickerScriptTest, ARowsCellsArePaintedByTheirColumnsAlignment) {
    host->script("MOXET100P",
                 {"INT100 1", "STR101 20080101", "INT102 5", "STR104 현재일자기준", "STR108 왼쪽"});
    search("2008-01-01", "2008-12-31");
    auto& g = *picker->grd_display;
    // Resizing to the layout size gives the cells their column table widths before the image is
    // grabbed.
    g.resize(793, 425);
    const QImage image = g.grab().toImage();
    // The leftmost and rightmost ink of a cell's text.
    auto ink = [&](int col, int row) {
        const QRect cell = g.CellRect(col, row);
        const QColor bg = image.pixelColor(cell.left() + 1, cell.top() + 1);
        int left = -1, right = -1;
        // Every pixel that differs from the background counts as ink; left keeps the first column
        // found, right the last.
        for (int x = cell.left(); x <= cell.right(); ++x)
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                if (image.pixelColor(x, y) != bg) {
                    if (left < 0)
                        left = x;
                    right = x;
                }
        return std::pair{left - cell.left(), cell.right() - right};
    };
    // Column 0 ("1") centred, column 8 from 5 pixels in, the header centred.
    const auto [seqLeft, seqRight] = ink(0, 1);
    // Centred text leaves about the same space on each side, within 3 pixels, and a one-digit SEQ
    // in a 50-pixel column leaves more than 10 on the left.
    EXPECT_LE(std::abs(seqLeft - seqRight), 3);
    EXPECT_GT(seqLeft, 10);
    const auto [topicLeft, topicRight] = ink(8, 1);
    // Left-aligned text starts 4 to 7 pixels in and leaves over 100 free on the right.
    EXPECT_GE(topicLeft, 4);
    EXPECT_LE(topicLeft, 7);
    EXPECT_GT(topicRight, 100);
    const auto [headLeft, headRight] = ink(4, 0);
    EXPECT_LE(std::abs(headLeft - headRight), 3);
    // Data rows keep the header's height of 21.
    EXPECT_EQ(g.RowHeights(1), 21);
}

} // namespace
