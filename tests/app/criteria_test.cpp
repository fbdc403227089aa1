// The way to the topic picker and back, and the criteria panel of the chosen topic.
#include "app_windows.h"
#include "screens_fixture.h"

#include "text/cp949.h"
#include "widgets/date_edit.h"
#include "widgets/qt_text.h"
#include "widgets/string_grid.h"

#include <QComboBox>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <filesystem>

using moxe::text::cp949;
using moxe::text::toUtf8;
namespace fs = std::filesystem;

namespace {

// What the criteria panel shows, in UTF-8 ("" for a box without selection).
struct Criteria {
    // These are the combo boxes' current texts and two radio states, in the order shown() lists
    // them, so that whole panels compare with ==.
    std::string target, ageFrom, ageTo, region, carrier, lostPhone;
    bool released, gift;
    std::string dateBasis, start, end;
    bool operator==(const Criteria&) const = default;
};

// This lets gtest print a mismatching Criteria as one line of values separated by "|".
std::ostream& operator<<(std::ostream& out, const Criteria& c) {
    return out << c.target << "|" << c.ageFrom << "|" << c.ageTo << "|" << c.region << "|"
               << c.carrier << "|" << c.lostPhone << "|" << c.released << "|" << c.gift << "|"
               << c.dateBasis << "|" << c.start << "|" << c.end;
}

// Each subclass creates windows in SetUp. dialogs is declared before windows, so it outlives the
// windows even when a test ends early.
class CriteriaTest : public ::testing::Test {
protected:
    Criteria shown() const {
        const auto& w = *windows->main;
        auto box = [](const QComboBox* b) {
            return b->currentText().toStdString();
        };
        // rb1/rb2 and rb3/rb4 are each expected to have exactly one button checked, so each pair
        // is recorded as a single bool (rb1 and rb3).
        EXPECT_NE(w.rb1->isChecked(), w.rb2->isChecked());
        EXPECT_NE(w.rb3->isChecked(), w.rb4->isChecked());
        return {box(w.cmb_gbn_target), box(w.cmb_gen_st),    box(w.cmb_gen_ed),  box(w.cmb_gbn_loc),
                box(w.cmb_gbn_saup),   box(w.cmb_gbn_lstPh), w.rb1->isChecked(), w.rb3->isChecked(),
                box(w.cmb_dt_gbn),     w.dte_dt_st->Text(),  w.dte_dt_ed->Text()};
    }

    // The main window's calls so far.
    int calls = 0;
    void countCalls() {
        // This replaces the main window's before-call hook with a counter. It is installed after
        // the windows exist, so calls made during start-up are not counted.
        windows->main->TMAX.OnBeforCall = [this](moxe::txclient::TTMAX&, const std::string&,
                                                 const std::string&) {
            ++calls;
        };
    }

    // Opens the picker, searches 2008 and double-clicks the row of grid row `row`.
    void pickFromPicker(int row) {
        auto& p = *windows->child;
        // Searching hides the main window and shows the picker, and Inquiry fills the picker's
        // grid with the topics of 2008.
        QTest::mouseClick(windows->main->btn_Search_Topic, Qt::LeftButton);
        EXPECT_FALSE(windows->main->isVisible());
        EXPECT_TRUE(p.isVisible());
        p.dte_dt_st->setDateText("2008-01-01");
        p.dte_dt_ed->setDateText("2008-12-31");
        QTest::mouseClick(p.btn_Inquiry, Qt::LeftButton);
        moxe::test::doubleClickCell(*p.grd_display, 8, row);
    }

    moxe::test::RecordingDialogs dialogs;
    std::unique_ptr<moxe::test::AppWindows> windows;
};

class CriteriaServiceTest : public CriteriaTest {
protected:
    void SetUp() override {
        // The server is started before the windows and stopped after them.
        server = std::make_unique<moxe::test::SurveyServer>();
        windows = std::make_unique<moxe::test::AppWindows>();
        countCalls();
    }
    void TearDown() override {
        windows.reset();
        server.reset();
    }
    std::unique_ptr<moxe::test::SurveyServer> server;
};

class CriteriaScriptTest : public CriteriaTest {
protected:
    void SetUp() override {
        // The scripted host runs inside the temporary root. The script set here is the default
        // reply of MOXET110P for every test that does not script its own.
        root = std::make_unique<moxe::test::TempRoot>();
        root->enterBin();
        host = std::make_unique<moxe::test::ScriptedHost>();
        windows = std::make_unique<moxe::test::AppWindows>();
        countCalls();
        host->script("MOXET110P", {"STR103 주제", "STR104 2", "STR105 20", "STR106 50", "STR107 01",
                                   "STR108 02", "STR109 01", "STR110 N", "STR111 N", "STR112 2",
                                   "STR113 20081201", "STR114 20081231"});
    }
    void TearDown() override {
        windows.reset();
        host.reset();
        root.reset();
    }
    std::unique_ptr<moxe::test::TempRoot> root;
    std::unique_ptr<moxe::test::ScriptedHost> host;
};

TEST_F(CriteriaServiceTest, TheFirstShowingMakesNoCall) {
    // Start-up alone must not query a survey: the topic box is empty and no call is made.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(windows->main->cmb_topic->count(), 0);
    // Showing again without a topic does nothing either.
    windows->main->hide();
    windows->main->show();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(CriteriaServiceTest, AHandedBackSurveyShowsItsStoredCriteria) {
    struct Case {
        int row; // in the picker's list of 2008, latest start first
        std::string topicStart;
        Criteria criteria;
    };
    const Case cases[] = {
        // An age band code the list does not have leaves its box blank; 2 is by receipt date.
        {1,
         "분실폰찾기만족",
         {"상담원", "", "50대", "서울", "다라텔레콤", "스마트폰", true, false, "입고일자기준",
          "2008-12-01", "2008-12-31"}},
        {2,
         "임대폰 대여 서비스 조사",
         {"고객", "전체", "전체", "전체", "전체", "전체", true, true, "현재일자기준", "2008-03-01",
          "2008-03-31"}},
        {3,
         "습득폰 반환 절차 조사",
         {"대리점", "20대", "50대", "부산", "가나통신", "일반폰", false, true, "현재일자기준",
          "2008-01-01", "2008-12-31"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // Each pick must make exactly one call, and the main window must come back showing the
        // chosen topic as its single, selected item.
        const int before = calls;
        pickFromPicker(c.row);
        EXPECT_TRUE(windows->main->isVisible());
        EXPECT_FALSE(windows->child->isVisible());
        EXPECT_EQ(calls, before + 1);
        EXPECT_EQ(windows->main->cmb_topic->count(), 1);
        EXPECT_EQ(windows->main->cmb_topic->currentIndex(), 0);
        EXPECT_TRUE(windows->main->cmb_topic->currentText().startsWith(
            QString::fromStdString(c.topicStart)));
        EXPECT_EQ(shown(), c.criteria);
    }
    EXPECT_TRUE(dialogs.boxes.empty());
    // After every call, the client must have released its buffer and be inactive.
    EXPECT_FALSE(windows->main->TMAX.HasBuffer());
    EXPECT_FALSE(windows->main->TMAX.Active());
}

TEST_F(CriteriaServiceTest, ClosingThePickerReloadsTheTopicInTheBox) {
    pickFromPicker(1);
    const Criteria loaded = shown();
    // The panel is edited after loading, so the test can tell a reload from a panel that was
    // merely left alone.
    windows->main->rb2->setChecked(true);
    windows->main->dte_dt_st->setDateText("1999-01-01");
    const int before = calls;

    QTest::mouseClick(windows->main->btn_Search_Topic, Qt::LeftButton);
    // Closing the picker without a choice makes one call, which reloads the topic in the box and
    // restores the stored criteria.
    QTest::mouseClick(windows->child->btn_Close, Qt::LeftButton);
    EXPECT_TRUE(windows->main->isVisible());
    EXPECT_EQ(calls, before + 1);
    EXPECT_EQ(shown(), loaded);
    EXPECT_EQ(windows->main->cmb_topic->count(), 1);
}

TEST_F(CriteriaServiceTest, ACallSequenceFailureIsShownAndThePanelKeepsItsContent) {
    pickFromPicker(1);
    const Criteria loaded = shown();
    // With the monitor stopped, the next showing's call fails. Exactly that message is shown, and
    // the panel keeps what it had.
    server->stopMonitor();
    windows->main->hide();
    windows->main->show();
    EXPECT_EQ(dialogs.textsUtf8(),
              (std::vector<std::string>{"[DELM_MOXEPRJ] TMAX Server를 찾을수 없습니다."}));
    EXPECT_EQ(shown(), loaded);
}

TEST_F(CriteriaScriptTest, TheRequestCarriesTheItemsWorkDateAndSerialNumber) {
    // Serial numbers 12 and 123 check that a two-digit and a three-digit number both reach INT002
    // as given.
    for (int seq : {12, 123}) {
        windows->chooseTopic(cp949("분실폰찾기만족"), "20080101", seq);
        windows->main->hide();
        windows->main->show();
    }
    const auto requests = host->requests();
    ASSERT_EQ(requests.size(), 2u);
    // Requests are recorded as the service name followed by NAME=value pairs separated by tabs, in
    // put order. The fixed header pairs come first and are the same in both calls.
    const std::string header =
        "MOXET110P\tINF002=7059\tINF002=가나다\tINF002=DELM\tINF003=MOXET110P\tINF001=S02";
    EXPECT_EQ(requests[0], header + "\tSTR001=20080101\tINT002=12");
    EXPECT_EQ(requests[1], header + "\tSTR001=20080101\tINT002=123");
    EXPECT_EQ(shown(), (Criteria{"상담원", "20대", "50대", "서울", "다라텔레콤", "스마트폰", false,
                                 false, "입고일자기준", "2008-12-01", "2008-12-31"}));
    // The reply's topic is not the one the item begins with: the item stays selected.
    EXPECT_EQ(windows->main->cmb_topic->currentIndex(), 0);
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(CriteriaScriptTest, AReplyValueThatIsNoNumberIsReportedAfterTheCallIsClosed) {
    // This script is the default except that STR112 holds text, which fails to convert as an
    // integer.
    host->script("MOXET110P", {"STR103 주제", "STR104 2", "STR105 20", "STR106 50", "STR107 01",
                               "STR108 02", "STR109 01", "STR110 N", "STR111 N", "STR112 둘",
                               "STR113 20081201", "STR114 20081231"});
    bool closedWhenReported = false;
    // The probe notes whether the call was already closed when the box appeared, then passes the
    // box on to dialogs so that it is still recorded.
    struct Probe : moxe::platform::DialogService {
        moxe::test::RecordingDialogs& inner;
        moxe::txclient::TTMAX& tmax;
        bool& closed;
        Probe(moxe::test::RecordingDialogs& i, moxe::txclient::TTMAX& t, bool& c)
            : inner(i), tmax(t), closed(c) {}
        void messageBox(std::string_view caption, std::string_view text,
                        moxe::platform::MsgIcon icon) override {
            closed = !tmax.HasBuffer() && !tmax.Active();
            inner.messageBox(caption, text, icon);
        }
    } probe(dialogs, windows->main->TMAX, closedWhenReported);
    moxe::platform::setDialogs(&probe);

    windows->chooseTopic(cp949("주제"), "20080101", 5);
    windows->main->hide();
    windows->main->show();
    // The recorder is put back before the assertions, so a failing assertion does not leave the
    // probe installed.
    moxe::platform::setDialogs(&dialogs);

    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(toUtf8(dialogs.boxes[0].text), "'둘' is not a valid integer value");
    EXPECT_EQ(dialogs.boxes[0].caption, moxe::app::texts().applicationTitle);
    EXPECT_EQ(dialogs.boxes[0].icon, moxe::platform::MsgIcon::Error);
    EXPECT_TRUE(closedWhenReported);
    // The controls before the bad value took the reply; those after it kept theirs.
    const Criteria c = shown();
    // target and lostPhone took the reply's values; gift, dateBasis and start kept their start-up
    // ones, and start is today's date.
    EXPECT_EQ(c.target, "상담원");
    EXPECT_EQ(c.lostPhone, "스마트폰");
    EXPECT_FALSE(c.gift);
    EXPECT_EQ(c.dateBasis, "현재일자기준");
    EXPECT_EQ(c.start, QDate::currentDate().toString("yyyy-MM-dd").toStdString());
}

TEST_F(CriteriaScriptTest, ATopicItemWithoutASerialNumberMakesNoCall) {
    // The item has a blank topic and a work date but no serial number, so converting the empty
    // serial fails before any call is made.
    moxe::picker::setTopicItem(*windows->main->cmb_topic, std::string(100, ' ') + "20080101  ");
    windows->main->hide();
    windows->main->show();
    EXPECT_EQ(calls, 0);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "'' is not a valid integer value");
    EXPECT_FALSE(windows->main->TMAX.HasBuffer());
    EXPECT_FALSE(windows->main->TMAX.Active());
    // The topic stays selected; the panel keeps its start-up content.
    EXPECT_EQ(windows->main->cmb_topic->currentIndex(), 0);
    EXPECT_TRUE(windows->main->rb1->isChecked());
}

TEST_F(CriteriaScriptTest, AFailedCallShowsNothingAndLeavesThePanel) {
    // A scripted failure must show no box and leave the panel exactly as it was before the call.
    host->script("MOXET110P", {"STR104 3", "FAIL 해당 설문이 없습니다."});
    const Criteria before = shown();
    windows->chooseTopic(cp949("주제"), "20080101", 5);
    windows->main->hide();
    windows->main->show();
    EXPECT_EQ(host->requests().size(), 1u);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(shown(), before);
}

} // namespace
