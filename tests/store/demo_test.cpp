// The demo data set: its shape, exact size and determinism on both engines.
#include "store/demo.h"
#include "store/queries.h"
#include "store/schema.h"
#include "store_support.h"
#include "support/temp_root.h"
#include "text/cp949.h"
#include "text/dates.h"

#include <gtest/gtest.h>
#include <set>

namespace moxe::store {
namespace {

using namespace std::chrono;
using test::TestDatabase;
using text::yyyymmdd;

// Loads the demo data set with loadDemo on each engine and checks its shape through SQL counts and
// the query functions. dump renders every survey row and its statistics as text in key order, so
// two loads can be compared whole. scalar reads one integer from a query. kToday fixes the day the
// demo's dates are built from, so every run produces the same dates and the date ranges below can
// be checked.
const sys_days kToday = sys_days(year(2025) / June / 15);

// Everything the services can see of the data, as text, in a fixed order.
std::string dump(Connection& db) {
    std::string s;
    auto st =
        db.prepare("SELECT work_date, work_seq, topic, target, age_from, age_to, region,"
                   " carrier, lost_phone, handset_released, gift_given, date_basis,"
                   " start_date, end_date, progress FROM surveys ORDER BY work_date, work_seq");
    st->execute();
    std::vector<std::pair<std::string, std::int64_t>> keys;
    // Each survey row becomes its 15 columns joined by '|'. Its key is kept so that the statistics
    // pass runs after this statement has finished.
    while (st->next()) {
        for (int c = 0; c < 15; ++c)
            s += std::string(st->getText(c)) + "|";
        s += "\n";
        keys.emplace_back(st->getText(0), st->getInt(1));
    }
    for (const auto& [date, seq] : keys) {
        auto stats = surveyStatistics(db, date, seq);
        // For each answer, the question and answer texts come first, then its counts; after the
        // answers come the survey's respondent counts.
        for (const AnswerCountRow& r : stats->rows) {
            s += r.questionText + " - " + r.answerText;
            for (auto n : r.counts)
                s += " " + std::to_string(n);
            s += "\n";
        }
        for (auto n : stats->respondents)
            s += " " + std::to_string(n);
        s += "\n";
    }
    return s;
}

std::int64_t scalar(Connection& db, const std::string& sql) {
    auto st = db.prepare(sql);
    st->execute();
    // Returns -1 when the query yields no row.
    return st->next() ? st->getInt(0) : -1;
}

class DemoTest : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override { MOXE_REQUIRE_ENGINE(GetParam()); }
};

TEST_P(DemoTest, IsRealisticExactAndTheSameEveryTime) {
    TestDatabase t(GetParam());
    auto db = t.create();
    DemoOptions o;
    o.today = kToday;
    o.responses = 5000;
    // 5000 responses are asked for. The returned count, the rows in responses and the sum of n_all
    // in answer_counts must all equal it, so the summary matches the raw rows.
    ImportCounts c = loadDemo(*db, o);
    EXPECT_EQ(c.surveys, kDemoSurveys);
    EXPECT_EQ(c.responses, 5000);
    EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM responses"), 5000);
    EXPECT_EQ(scalar(*db, "SELECT SUM(n_all) FROM answer_counts"), 5000);
    // The demo also adds operator 7059 of organisation DELM, with the name checked below.
    EXPECT_TRUE(operatorKnown(*db, "7059", "DELM"));
    auto st = db->prepare("SELECT name FROM operators WHERE user_id = '7059'");
    st->execute();
    ASSERT_TRUE(st->next());
    EXPECT_EQ(st->getText(0), "가나다");

    // The picker's default range (the last 30 days by start date) finds several surveys, and
    // both progress states occur.
    SurveySearch recent;
    // For kToday the range runs from 20250516 to 20250615, and at least four surveys must start
    // within it.
    recent.from = yyyymmdd(kToday - days(30));
    recent.to = yyyymmdd(kToday);
    EXPECT_GE(findSurveys(*db, recent).size(), 4u);
    EXPECT_GT(scalar(*db, "SELECT COUNT(*) FROM surveys WHERE progress = 'Y'"), 0);
    EXPECT_GT(scalar(*db, "SELECT COUNT(*) FROM surveys WHERE progress = 'N'"), 0);
    // The earliest start is at most 366 days back, 20240614 for kToday. Zero-padded yyyymmdd text
    // compares correctly as a number.
    EXPECT_GE(scalar(*db, "SELECT MIN(start_date) FROM surveys"),
              std::stoll(yyyymmdd(kToday - days(366))));

    // 3 to 8 questions of 2 to 6 answers each; Korean texts that fit the topic item.
    EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM (SELECT survey_id FROM questions GROUP BY"
                          " survey_id HAVING COUNT(*) BETWEEN 3 AND 8) x"),
              kDemoSurveys);
    EXPECT_EQ(scalar(*db,
                     "SELECT COUNT(*) FROM (SELECT survey_id, question_no FROM answers"
                     " GROUP BY survey_id, question_no HAVING COUNT(*) NOT BETWEEN 2 AND 6) x"),
              0);
    // Every topic must convert from UTF-8 to CP949 and take at most 100 bytes there.
    auto topics = db->prepare("SELECT topic FROM surveys");
    topics->execute();
    while (topics->next()) {
        std::string cp;
        ASSERT_TRUE(text::tryFromUtf8(topics->getText(0), cp));
        EXPECT_LE(cp.size(), 100u);
    }

    // Respondents of every age band, and a few outside 10-99 that only the total counts.
    auto bands = db->prepare("SELECT SUM(n10), SUM(n20), SUM(n30), SUM(n40), SUM(n50), SUM(n60),"
                             " SUM(n70), SUM(n80), SUM(n90), SUM(n_all) FROM respondent_counts");
    bands->execute();
    ASSERT_TRUE(bands->next());
    std::int64_t banded = 0;
    for (int i = 0; i < 9; ++i) {
        EXPECT_GT(bands->getInt(i), 0) << "band " << i;
        banded += bands->getInt(i);
    }
    // n_all exceeds the nine bands summed, so some respondents fall outside every band.
    EXPECT_GT(bands->getInt(9), banded);

    // The same day and size give the same data, on either engine.
    TestDatabase again(Engine::sqlite);
    auto db2 = again.create();
    loadDemo(*db2, o);
    EXPECT_EQ(dump(*db), dump(*db2));
}

TEST_P(DemoTest, GoesOnlyIntoADatabaseWithoutSurveys) {
    TestDatabase t(GetParam());
    auto db = t.create();
    DemoOptions o;
    o.today = kToday;
    o.responses = 100;
    loadDemo(*db, o);
    const std::string before = dump(*db);
    o.responses = 200;
    // Once surveys exist, loadDemo throws InputError, and the dump shows nothing was added.
    EXPECT_THROW(loadDemo(*db, o), InputError);
    EXPECT_EQ(dump(*db), before);
}

INSTANTIATE_TEST_SUITE_P(Engines, DemoTest, testing::Values(Engine::sqlite, Engine::postgresql),
                         test::engineName);

TEST(DemoDates, AreEightDigitDays) {
    // isValidDate accepts exactly eight digits that form a real calendar day. 2024 and 2000 are
    // leap years, 1900 is not. Seven digits or a dashed form fail.
    EXPECT_TRUE(isValidDate("20240229"));
    EXPECT_FALSE(isValidDate("20230229"));
    EXPECT_FALSE(isValidDate("20240230"));
    EXPECT_FALSE(isValidDate("20241301"));
    EXPECT_FALSE(isValidDate("2024010"));
    EXPECT_FALSE(isValidDate("2024-1-1"));
    EXPECT_TRUE(isValidDate("20000229"));
    EXPECT_FALSE(isValidDate("19000229"));
}

} // namespace
} // namespace moxe::store
