/*
 * Tests DateEdit, a ten-character year-month-day field that shows blanks for missing digits and
 * opens a calendar popup. The fixture shows and focuses a fresh edit for each test so that
 * simulated keys reach it.
 */
#include "widgets/date_edit.h"

#include "widgets/gui_test_app.h"

#include <QCalendarWidget>
#include <QTest>
#include <gtest/gtest.h>

using moxe::widgets::DateEdit;

namespace {

class DateEditTest : public ::testing::Test {
protected:
    // The application is created once for the suite, before any fixture builds its widget.
    static void SetUpTestSuite() { moxe::test::guiApp(); }
    void SetUp() override {
        edit.show();
        // Key clicks only reach a widget whose window is exposed and focused.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
        edit.setFocus();
    }
    DateEdit edit;
};

TEST_F(DateEditTest, WithoutADateShowsBlanksBetweenTheDashes) {
    // The blank mask is four spaces, a dash, two spaces, a dash and two spaces.
    EXPECT_EQ(edit.Text(), "    -  -  ");
    EXPECT_FALSE(edit.date().isValid());
    edit.setDate(QDate(2008, 1, 2));
    edit.setDate(QDate());
    EXPECT_EQ(edit.Text(), "    -  -  ");
}

TEST_F(DateEditTest, SettingTheTextSetsTheDate) {
    edit.setDateText("2008-12-01");
    EXPECT_EQ(edit.date(), QDate(2008, 12, 1));
    EXPECT_EQ(edit.Text(), "2008-12-01");
    edit.setDate(QDate(1999, 3, 4));
    EXPECT_EQ(edit.Text(), "1999-03-04");
    edit.setDateText("");
    EXPECT_EQ(edit.Text(), "    -  -  ");
}

TEST_F(DateEditTest, TypingFillsPositionByPositionAndKeepsTenCharacters) {
    struct Case {
        const char* start;
        int cursor;
        const char* keys;
        const char* expected;
        bool valid;
    };
    // Each case sets a start text and cursor, types keys, and checks the text and whether the date
    // is valid.
    const Case cases[] = {
        {"", 0, "20081201", "2008-12-01", true},
        {"", 0, "2008", "2008-  -  ", false},         // nothing checks a partial date
        {"2008-12-01", 5, "03", "2008-03-01", true},  // typing overwrites the digits
        {"2008-12-01", 5, "x", "2008-12-01", true},   // only digits go in
        {"2008-12-01", 5, "99", "2008-99-01", false}, // an impossible date stays as typed
    };
    for (const Case& c : cases) {
        edit.setDateText(c.start);
        edit.setCursorPosition(c.cursor);
        // Typing from the cursor overwrites digits in place, and the dashes are skipped.
        QTest::keyClicks(&edit, c.keys);
        EXPECT_EQ(edit.Text(), c.expected) << c.start << " + " << c.keys;
        // The text length stays 10 whatever is typed.
        EXPECT_EQ(edit.Text().size(), 10u);
        EXPECT_EQ(edit.date().isValid(), c.valid) << c.expected;
    }
}

TEST_F(DateEditTest, APickedDateIsWrittenAsYearMonthDay) {
    edit.setDateText("2008-12-01");
    // Alt+Down opens the calendar on the date in the field.
    QTest::keyClick(&edit, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(edit.calendarVisible());
    EXPECT_EQ(edit.calendar()->selectedDate(), QDate(2008, 12, 1));
    // Emitting clicked stands for a user's pick; it closes the popup and writes the date.
    emit edit.calendar()->clicked(QDate(2009, 2, 3));
    EXPECT_FALSE(edit.calendarVisible());
    EXPECT_EQ(edit.Text(), "2009-02-03");

    // Without a date the calendar opens on today.
    edit.setDate(QDate());
    edit.showCalendar();
    // With no date, the calendar selects today.
    EXPECT_EQ(edit.calendar()->selectedDate(), QDate::currentDate());
}

} // namespace
