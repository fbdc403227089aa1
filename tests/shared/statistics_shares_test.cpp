// The statistics grid as numbers and its shares: parsing the grid's count texts, row and
// column shares on a small survey (a zero total included) and the rounding of their texts.
#include "shared/statistics_questions.h"
#include "shared/statistics_shares.h"
#include "text/cp949.h"

#include "statistics_rows.h"

#include <gtest/gtest.h>

using namespace moxe;
using namespace moxe::shared;

namespace {

// Lets a row be written as label plus ten count texts, the label given in UTF-8.
constexpr auto row = test::statisticsRow;

// Two questions; nobody in the thirties; one respondent of 105 counts only in the total.
std::vector<StatisticsRow> survey() {
    // Question 1's first band holds 1 and 2, and question 2's holds 0 and 3. The third band is 0
    // on every row, which is the zero-total case. Row 1's bands add up to 2 but its total is 3.
    return {
        row("1.만족하십니까? - 예", {"1", "2", "0", "1,000", "0", "0", "0", "0", "0", "1,003"}),
        row("1.만족하십니까? - 아니오", {"2", "0", "0", "0", "0", "0", "0", "0", "0", "3"}),
        row("2.1.5배 빠릅니까? - 예", {"0", "1", "0", "500", "0", "0", "0", "0", "0", "502"}),
        row("2.1.5배 빠릅니까? - 아니오", {"3", "1", "0", "500", "0", "0", "0", "0", "0", "504"}),
        row("합계", {"3", "2", "0", "1,000", "0", "0", "0", "0", "0", "1,006"}),
    };
}

TEST(StatisticsCounts, ParsesCountsQuestionsAndTheTotalRow) {
    std::vector<StatisticsCounts> c = StatisticsCountsOf(survey());
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(c[0].question, "1");
    // The question number stops at the first dot, so "2.1.5배…" yields "2" and not "2.1".
    EXPECT_EQ(c[2].question, "2"); // the dots inside the question text do not count
    EXPECT_EQ(c[4].question, "");
    EXPECT_FALSE(c[3].total);
    EXPECT_TRUE(c[4].total);
    EXPECT_EQ(c[0].counts[3], 1000);
    EXPECT_EQ(c[4].counts[9], 1006);
    EXPECT_EQ(c[4].label, text::cp949("합계"));

    // The window's spare row: empty cells count 0.
    std::vector<StatisticsCounts> spare = StatisticsCountsOf({StatisticsRow{}});
    // A default StatisticsRow has empty cells, and each empty cell parses as 0.
    EXPECT_EQ(spare[0].counts, (std::array<std::int64_t, 10>{}));
}

TEST(StatisticsCounts, RefusesCellsThatAreNoCounts) {
    // r[4] is the fourth count, since r[0] is the label. Signs, spaces, decimals and misplaced
    // commas are refused, and so is a run of 16 digits.
    for (const char* bad :
         {"12a", "-1", ",123", "1,23", "1234,567", "12,", "1.5", " 1", "1234567890123456"}) {
        StatisticsRow r = row("1.q - a", {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0"});
        r[4] = bad;
        EXPECT_THROW(StatisticsCountsOf({r}), CountFormatError) << bad;
    }
    // Plain digits pass as well as correct groups of three after a leading group of one to three
    // digits.
    for (const char* good : {"0", "999", "1,000", "12,345,678", "123456"}) {
        StatisticsRow r = row("1.q - a", {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0"});
        r[4] = good;
        EXPECT_NO_THROW(StatisticsCountsOf({r})) << good;
    }
}

TEST(StatisticsShares, RowSharesAreBandsOfTheAnswersTotal) {
    // Each row share is the cell over the same row's last column, for example 1000 / 1003 for row
    // 0's fourth band.
    std::vector<ShareRow> s = RowShares(StatisticsCountsOf(survey()));
    EXPECT_EQ(ShareText(s[0][0]), "0.1%");   // 1 / 1003
    EXPECT_EQ(ShareText(s[0][3]), "99.7%");  // 1000 / 1003
    EXPECT_EQ(ShareText(s[0][9]), "100.0%"); // the total column
    EXPECT_EQ(ShareText(s[1][0]), "66.7%");  // 2 / 3
    EXPECT_EQ(ShareText(s[1][1]), "0.0%");
    // Bands and the total alike are fractions of the row's total.
    EXPECT_EQ(s[4][3].part, 1000);
    EXPECT_EQ(s[4][3].whole, 1006);
}

TEST(StatisticsShares, ColumnSharesAreAnswersWithinTheirQuestion) {
    // A column share divides the cell by the column's sum over the rows of the same question.
    // Question 1's first band is 1 + 2 = 3, so row 0 gives 1/3.
    std::vector<ShareRow> s = ColumnShares(StatisticsCountsOf(survey()));
    EXPECT_EQ(ShareText(s[0][0]), "33.3%"); // 1 of question 1's 3 teens
    EXPECT_EQ(ShareText(s[1][0]), "66.7%");
    EXPECT_EQ(ShareText(s[2][0]), "0.0%"); // question 2 has its own 3 teens
    EXPECT_EQ(ShareText(s[3][0]), "100.0%");
    // Question 2's fourth band is 500 + 500, so row 2 gets 500 / 1000.
    EXPECT_EQ(ShareText(s[2][3]), "50.0%");
    // Nobody in the thirties: no share, not 0 % and no division by zero.
    for (std::size_t r = 0; r < 5; ++r) {
        // The whole is 0 for every group in the third band, so ratio() is empty and the text is
        // "-".
        EXPECT_EQ(ShareText(s[r][2]), "-") << r;
        EXPECT_FALSE(s[r][2].ratio()) << r;
    }
    // The total row is a group of its own.
    EXPECT_EQ(ShareText(s[4][9]), "100.0%");
    // Question 1's second band holds 2 and 0, so row 0 gets 2 / 2.
    EXPECT_DOUBLE_EQ(*s[0][1].ratio(), 1.0);
}

TEST(StatisticsShares, TextsRoundHalfUpOnTheExactFraction) {
    struct Case {
        std::int64_t part, whole;
        const char* text;
    };
    // Half is rounded up on the exact fraction. 1/16 is exactly 6.25 % and becomes 6.3 %. 1/2000
    // is exactly 0.05 % and becomes 0.1 %, while 1/2001 lies just below that and gives 0.0 %.
    for (const Case& c : std::initializer_list<Case>{{1, 16, "6.3%"}, // 6.25
                                                     {1, 8, "12.5%"},
                                                     {1, 3, "33.3%"},
                                                     {2, 3, "66.7%"},
                                                     {1, 2000, "0.1%"}, // 0.05
                                                     {1, 2001, "0.0%"},
                                                     {7, 7, "100.0%"},
                                                     {0, 5, "0.0%"},
                                                     {0, 0, "-"},
                                                     {2147483647, 2147483647, "100.0%"}})
        EXPECT_EQ(ShareText(Share{c.part, c.whole}), c.text) << c.part << "/" << c.whole;
}

TEST(StatisticsShares, RowsAsSharesKeepTheLabels) {
    std::vector<StatisticsRow> rows = survey();
    // ShareKind::counts returns the rows unchanged.
    EXPECT_EQ(StatisticsRowsAs(ShareKind::counts, rows), rows);
    std::vector<StatisticsRow> shares = StatisticsRowsAs(ShareKind::columnShares, rows);
    ASSERT_EQ(shares.size(), rows.size());
    EXPECT_EQ(shares[1][0], rows[1][0]);
    EXPECT_EQ(shares[1][1], "66.7%");
    // Row 1's third band has a zero whole in its question, so it shows "-".
    EXPECT_EQ(shares[1][3], "-");
    EXPECT_EQ(StatisticsRowsAs(ShareKind::rowShares, rows)[4][10], "100.0%");
}

} // namespace

namespace {

TEST(StatisticsQuestions, SplitQuestionAndAnswerWhereTheLabelsShareThem) {
    std::vector<StatisticsRow> rows = survey();
    // The three rows go in before the total row, so "4.하나뿐" lands at index 6: survey rows 0 to 3,
    // question 3 at 4 and 5, and the total row at 7.
    rows.insert(rows.end() - 1,
                {row("3.A - B 중 고르십시오 - 매우 - 그렇다",
                     {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}),
                 row("3.A - B 중 고르십시오 - 매우 - 아니다",
                     {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}),
                 row("4.하나뿐 - 예", {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0"})});
    std::vector<StatisticsQuestion> q = StatisticsQuestionsOf(StatisticsCountsOf(rows));
    // Four questions: the total row forms none.
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[0].number, "1");
    EXPECT_EQ(q[0].text, text::cp949("만족하십니까?"));
    ASSERT_EQ(q[0].answers.size(), 2u);
    EXPECT_EQ(q[0].answers[1].text, text::cp949("아니오"));
    EXPECT_EQ(q[0].answers[1].row, 1u);
    EXPECT_EQ(q[1].text, text::cp949("1.5배 빠릅니까?"));
    // Only the last " - " splits off the answer; the earlier ones stay in the question text.
    EXPECT_EQ(q[2].text, text::cp949("A - B 중 고르십시오 - 매우"));
    EXPECT_EQ(q[2].answers[0].text, text::cp949("그렇다"));
    EXPECT_EQ(q[3].text, text::cp949("하나뿐"));
    EXPECT_EQ(q[3].answers[0].text, text::cp949("예"));
    EXPECT_EQ(q[3].answers[0].row, 6u);
}

} // namespace
