// The three survey services through the client library against a real moxe-monitor, over the
// fixture folder's database, on both engines.
#include "service_client.h"
#include "store/csv_import.h"
#include "store/schema.h"
#include "store_support.h"
#include "tmax/tmax.h"

#include <gtest/gtest.h>

namespace moxe::test {
namespace {

using store::Engine;

// Each test gets a fresh root folder and a fresh database imported from the basic fixture, with a
// monitor started over them.
class ServicesTest : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        MOXE_REQUIRE_ENGINE(GetParam());
        // The root exists before the monitor because the monitor writes its log under root/var.
        root_ = std::make_unique<TempRoot>();
        db_ = std::make_unique<TestDatabase>(GetParam());
        auto conn = db_->create();
        auto r = store::importDirectory(*conn, fixture("basic"));
        ASSERT_TRUE(r.ok);
        // If the monitor does not start, its constructor records a failure and throws, and the
        // test ends before any call.
        monitor_ = std::make_unique<MonitorProcess>(*root_, db_->url());
    }
    void TearDown() override {
        // Resetting in this order means the monitor's tpend and SIGTERM happen while its database
        // still exists.
        monitor_.reset(); // before the database goes
        db_.reset();
    }

    std::unique_ptr<TempRoot> root_;
    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<MonitorProcess> monitor_;
};

Reply search(const std::string& kind, const std::string& from, const std::string& to,
             const std::string& state) {
    // The date kind, the from and to dates, and the progress state go in STR001 to STR004.
    return callService("MOXET100P", "S01",
                       {{"STR001", kind}, {"STR002", from}, {"STR003", to}, {"STR004", state}});
}

// "work date-serial" of every row of a MOXET100P reply, in reply order.
std::vector<std::string> keys(const Reply& r) {
    std::vector<std::string> v;
    // INT100 is the row count, and a missing count gives -1, which runs the loop zero times. Row 0
    // of survey 20240105-1 yields "20240105-1".
    for (int i = 0; i < r.integer("INT100").value_or(-1); ++i)
        v.push_back(*r.text("STR101", i) + "-" + std::to_string(*r.integer("INT102", i)));
    return v;
}

TEST_P(ServicesTest, SurveySearchFiltersAndOrders) {
    struct Case {
        const char* kind;
        const char* from;
        const char* to;
        const char* state;
        std::vector<std::string> want;
    };
    // The first two cases show that both 20240105-1 and 20240410-999 start on 20240110. With open
    // bounds the start dates 20240301, 20240201, 20240110 and 20240110 sort newest first, and the
    // tie keeps work-date order. The last case has from later than to and must find nothing.
    const Case cases[] = {
        // By start date, both bounds inclusive; equal dates keep work date, serial order.
        {"0", "20240101", "20240131", "*", {"20240105-1", "20240410-999"}},
        {"0", "20240110", "20240110", "*", {"20240105-1", "20240410-999"}},
        {"0", "20240301", "20240301", "*", {"20240301-12"}},
        // Open bounds; newest first.
        {"0", "", "", "*", {"20240301-12", "20240105-2", "20240105-1", "20240410-999"}},
        {"0", "20240201", "", "*", {"20240301-12", "20240105-2"}},
        // By end date.
        {"1", "", "20240229", "*", {"20240105-2", "20240105-1"}},
        {"1", "20240315", "", "*", {"20240410-999", "20240301-12"}},
        // Progress states.
        {"0", "", "", "Y", {"20240105-2", "20240410-999"}},
        {"0", "", "", "N", {"20240301-12", "20240105-1"}},
        {"1", "20240101", "20241231", "N", {"20240301-12", "20240105-1"}},
        // Nothing found.
        {"0", "20250101", "20251231", "*", {}},
        {"0", "20240201", "20240101", "*", {}},
    };
    for (const Case& c : cases) {
        Reply r = search(c.kind, c.from, c.to, c.state);
        ASSERT_TRUE(r.ok()) << r.text("INF012").value_or("");
        EXPECT_EQ(keys(r), c.want) << c.kind << " " << c.from << ".." << c.to << " " << c.state;
    }

    // 20240105-2 ends on 20240229 and is in progress, so it is the only match. The topic in STR108
    // carries quotes, a semicolon and an SQL-like fragment, and it must come back exactly as
    // stored.
    Reply r = search("1", "20240229", "20240229", "Y");
    ASSERT_EQ(r.integer("INT100"), 1);
    EXPECT_EQ(r.text("STR101"), "20240105");
    EXPECT_EQ(r.integer("INT102"), 2);
    EXPECT_EQ(r.text("STR103"), "2");
    EXPECT_EQ(r.text("STR104"), "입고일자기준");
    EXPECT_EQ(r.text("STR105"), "20240201");
    EXPECT_EQ(r.text("STR106"), "20240229");
    EXPECT_EQ(r.text("STR107"), "진행중");
    EXPECT_EQ(r.text("STR108"), "습득폰 반환 \"빠른\" 절차 조사; 2차 ' OR '1'='1");
    r = search("0", "20240301", "20240301", "*");
    EXPECT_EQ(r.text("STR104"), "현재일자기준");
    EXPECT_EQ(r.text("STR107"), "설문완료");
}

TEST_P(ServicesTest, CriteriaOfOneSurvey) {
    // The criteria service takes the work date as text in STR001 and the serial as an integer in
    // INT002, and answers one survey in STR103 to STR114.
    Reply r = callService("MOXET110P", "S02", {{"STR001", "20240105"}, {"INT002", 1}});
    ASSERT_TRUE(r.ok()) << r.text("INF012").value_or("");
    const std::pair<const char*, const char*> want[] = {
        {"STR103", "분실폰 찾기 서비스 만족도 조사"},
        {"STR104", "1"},
        {"STR105", "20"},
        {"STR106", "50"},
        {"STR107", "01"},
        {"STR108", "02"},
        {"STR109", "01"},
        {"STR110", "Y"},
        {"STR111", "N"},
        {"STR112", "1"},
        {"STR113", "20240110"},
        {"STR114", "20240131"},
    };
    for (auto [field, value] : want)
        EXPECT_EQ(r.text(field), value) << field;

    r = callService("MOXET110P", "S02", {{"STR001", "20240410"}, {"INT002", 999}});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.text("STR104"), "6");
    EXPECT_EQ(r.text("STR110"), "N");
    EXPECT_EQ(r.text("STR112"), "2");
    r = callService("MOXET110P", "S02", {{"STR001", "20240105"}, {"INT002", 2}});
    EXPECT_EQ(r.text("STR105"), "**"); // the code of "전체"

    // A serial of 3, 1000 or 0, or an empty work date, finds no survey. The call fails with
    // TPESVCFAIL, yet the reply buffer still carries the reason in INF012.
    for (auto [date, seq] : {std::pair{"20240105", 3}, std::pair{"20240105", 1000},
                             std::pair{"20240105", 0}, std::pair{"", 1}}) {
        r = callService("MOXET110P", "S02", {{"STR001", date}, {"INT002", seq}});
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error(), TPESVCFAIL);
        EXPECT_EQ(r.text("INF012"), "해당 설문이 없습니다.") << date << "-" << seq;
    }
}

// Counts INT103..INT112 of row `i`.
std::vector<std::int64_t> counts(const Reply& r, int i) {
    std::vector<std::int64_t> v;
    for (const char* f : {"INT103", "INT104", "INT105", "INT106", "INT107", "INT108", "INT109",
                          "INT110", "INT111", "INT112"})
        v.push_back(r.integer(f, i).value_or(-1));
    return v;
}

TEST_P(ServicesTest, StatisticsRowsZerosTotalAndAgeEdges) {
    Reply r = callService("MOXET250Q", "S01", {{"STR001", "20240105"}, {"INT002", 1}});
    ASSERT_TRUE(r.ok()) << r.text("INF012").value_or("");
    // Question 1 has three answers and question 2 has two, and a total row follows, which gives 6
    // rows.
    ASSERT_EQ(r.integer("INT100"), 6);
    struct Row {
        int question;
        const char* label;
        std::vector<std::int64_t> counts; // 10s .. 90s, all
    };
    // Ages 9 and 100 count only in the total; 10 and 19 are teens, 99 is in the nineties.
    const Row want[] = {
        {1, "서비스에 만족하십니까? - 만족", {1, 1, 0, 0, 0, 0, 0, 0, 0, 4}},
        {1, "서비스에 만족하십니까? - 보통", {1, 0, 0, 1, 0, 0, 0, 0, 0, 2}},
        {1, "서비스에 만족하십니까? - 불만족", {0, 0, 0, 0, 0, 0, 0, 0, 1, 1}},
        {2, "다시 이용하시겠습니까? - 예", {0, 0, 0, 2, 0, 0, 0, 0, 1, 4}},
        {2, "다시 이용하시겠습니까? - 아니오", {1, 0, 0, 0, 0, 0, 0, 0, 0, 2}},
        {0, "합계", {2, 1, 0, 2, 0, 0, 0, 0, 1, 8}},
    };
    // The total row counts respondents, not answers: its last column is 8 while the rows of
    // question 1 add up to 7.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(r.integer("INT101", i), want[i].question) << i;
        EXPECT_EQ(r.text("STR102", i), want[i].label) << i;
        EXPECT_EQ(counts(r, i), want[i].counts) << i;
    }
    // No STR102 occurrence lies beyond the six rows that INT100 announces.
    EXPECT_EQ(r.occurrences("STR102"), 6);
    // The query text is the summary read that ran, with its values.
    std::string sql = r.text("INF014").value_or("");
    // The reported SQL must read the answer_counts summary rather than the responses table, with
    // the work date written in as a quoted literal.
    EXPECT_NE(sql.find("answer_counts"), std::string::npos) << sql;
    EXPECT_EQ(sql.find("FROM responses"), std::string::npos) << sql;
    EXPECT_NE(sql.find("'20240105'"), std::string::npos) << sql;

    // Answers nobody gave are rows of zeros; the total still counts the respondents.
    r = callService("MOXET250Q", "S01", {{"STR001", "20240410"}, {"INT002", 999}});
    ASSERT_TRUE(r.ok());
    // Survey 20240410-999 gives two answer rows and the total. Its first answer row is all zeros,
    // yet the row is still sent.
    ASSERT_EQ(r.integer("INT100"), 3);
    EXPECT_EQ(r.text("STR102", 1), "대여 기간은? - 2주");
    EXPECT_EQ(counts(r, 0), std::vector<std::int64_t>(10, 0));
    EXPECT_EQ(counts(r, 2), (std::vector<std::int64_t>{0, 0, 0, 0, 0, 0, 1, 1, 0, 2}));

    // A survey without questions gives the total row alone.
    r = callService("MOXET250Q", "S01", {{"STR001", "20240301"}, {"INT002", 12}});
    ASSERT_TRUE(r.ok());
    // Survey 20240301-12 has no questions, so only the total row comes back, and INF014 is still
    // filled.
    ASSERT_EQ(r.integer("INT100"), 1);
    EXPECT_EQ(r.text("STR102"), "합계");
    EXPECT_EQ(counts(r, 0), std::vector<std::int64_t>(10, 0));
    EXPECT_TRUE(r.text("INF014"));

    // Serial 7 does not exist, and the statistics service refuses it the same way the criteria
    // service did.
    r = callService("MOXET250Q", "S01", {{"STR001", "20240105"}, {"INT002", 7}});
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error(), TPESVCFAIL);
    EXPECT_EQ(r.text("INF012"), "해당 설문이 없습니다.");
}

TEST_P(ServicesTest, BadRequestsFailWithAKoreanReasonAndHarmNothing) {
    struct Case {
        const char* what;
        const char* service;
        const char* function;
        std::vector<Field> body;
        const char* reason;
        // Cases without an operator use the default one, 7059 of DELM, who is known.
        Operator op = {};
    };
    const std::vector<Case> cases = {
        {"unknown operator",
         "MOXET110P",
         "S02",
         {{"STR001", "20240105"}, {"INT002", 1}},
         "등록되지 않은 사용자입니다.",
         {"9999", "가나다", "DELM"}},
        {"operator of another organisation",
         "MOXET250Q",
         "S01",
         {{"STR001", "20240105"}, {"INT002", 1}},
         "등록되지 않은 사용자입니다.",
         {"7059", "가나다", "XXXX"}},
        {"operator id with a quote",
         "MOXET100P",
         "S01",
         {{"STR001", "0"}, {"STR002", ""}, {"STR003", ""}, {"STR004", "*"}},
         "등록되지 않은 사용자입니다.",
         {"7059' OR '1'='1", "가나다", "DELM"}},
        {"date kind typed, not chosen",
         "MOXET100P",
         "S01",
         {{"STR001", "-1"}, {"STR002", "20240101"}, {"STR003", "20241231"}, {"STR004", "*"}},
         "일자구분이 올바르지 않습니다. (0: 설문시작일, 1: 설문종료일)"},
        {"SQL in the date kind",
         "MOXET100P",
         "S01",
         {{"STR001", "0; DROP TABLE surveys"}, {"STR002", ""}, {"STR003", ""}, {"STR004", "*"}},
         "일자구분이 올바르지 않습니다. (0: 설문시작일, 1: 설문종료일)"},
        {"date with dashes",
         "MOXET100P",
         "S01",
         {{"STR001", "0"}, {"STR002", "2024-01-01"}, {"STR003", ""}, {"STR004", "*"}},
         "조회 일자는 yyyymmdd 형식의 8자리 숫자여야 합니다."},
        {"quote in a date",
         "MOXET100P",
         "S01",
         {{"STR001", "0"}, {"STR002", ""}, {"STR003", "2024'--"}, {"STR004", "*"}},
         "조회 일자는 yyyymmdd 형식의 8자리 숫자여야 합니다."},
        {"unknown state",
         "MOXET100P",
         "S01",
         {{"STR001", "0"}, {"STR002", ""}, {"STR003", ""}, {"STR004", "X"}},
         "진행상태가 올바르지 않습니다. (Y: 진행중, N: 설문완료, *: 전체)"},
        {"state missing",
         "MOXET100P",
         "S01",
         {{"STR001", "0"}, {"STR002", ""}, {"STR003", ""}},
         "STR004(진행상태) 값이 없거나 형식이 맞지 않습니다."},
        {"serial as text",
         "MOXET110P",
         "S02",
         {{"STR001", "20240105"}, {"STR002", "1"}},
         "INT002(작업일련번호) 값이 없거나 형식이 맞지 않습니다."},
        {"work date as a number",
         "MOXET250Q",
         "S01",
         {{"INT001", 20240105}, {"INT002", 1}},
         "STR001(작업일자) 값이 없거나 형식이 맞지 않습니다."},
        {"no body", "MOXET250Q", "S01", {}, "STR001(작업일자) 값이 없거나 형식이 맞지 않습니다."},
        {"quotes and semicolons as the work date",
         "MOXET250Q",
         "S01",
         {{"STR001", "2024'; DELETE FROM surveys; --"}, {"INT002", 1}},
         "해당 설문이 없습니다."},
        {"unknown function",
         "MOXET250Q",
         "S09",
         {{"STR001", "20240105"}, {"INT002", 1}},
         "지원하지 않는 기능 코드입니다."},
    };
    // Every case must fail with TPESVCFAIL and carry exactly its expected reason in INF012.
    for (const Case& c : cases) {
        Reply r = callService(c.service, c.function, c.body, c.op);
        EXPECT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error(), TPESVCFAIL) << c.what;
        EXPECT_EQ(r.text("INF012"), c.reason) << c.what;
    }
    // Nothing above changed the data, and the host still answers on the same connection.
    EXPECT_EQ(keys(search("0", "", "", "*")).size(), 4u);
    EXPECT_TRUE(callService("MOXET250Q", "S01", {{"STR001", "20240105"}, {"INT002", 1}}).ok());
}

TEST_P(ServicesTest, AnImportIsSeenByTheRunningHost) {
    // Before the import: a session that has read once must not keep reading an old snapshot.
    EXPECT_EQ(keys(search("0", "20240601", "", "*")).size(), 0u);
    ASSERT_EQ(callService("MOXET250Q", "S01", {{"STR001", "20240105"}, {"INT002", 2}})
                  .integer("INT112", 2),
              2);
    TempDir dir;
    // The new survey starts on 20240601, so only it can match a search from that date.
    writeFile(dir.path() / "surveys.csv",
              "work_date,work_seq,topic,target,age_from,age_to,region,carrier,lost_phone,"
              "handset_released,gift_given,date_basis,start_date,end_date,progress\n"
              "20240601,1,여름 조사,1,10,90,01,01,01,Y,Y,1,20240601,20240630,Y\n");
    writeFile(dir.path() / "respondents.csv",
              "work_date,work_seq,respondent_id,age\n20240105,2,R3,15\n");
    // The import runs on its own connection to the database, not through the monitor.
    auto conn = db_->open();
    ASSERT_TRUE(store::importDirectory(*conn, dir.path()).ok);
    // Both workers of the host see it, whichever takes the call.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(keys(search("0", "20240601", "", "*")), std::vector<std::string>{"20240601-1"});
        EXPECT_EQ(callService("MOXET250Q", "S01", {{"STR001", "20240105"}, {"INT002", 2}})
                      .integer("INT112", 2),
                  3);
        tpend(); // a new connection may land on the other worker
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ServicesTest, testing::Values(Engine::sqlite, Engine::postgresql),
                         engineName);

TEST(MonitorStart, RefusesADatabaseItCannotServe) {
    TempRoot root;
    TempDir dir;
    // A missing file, and a database without the schema: the host does not start.
    const std::string missing = "sqlite:" + (dir.path() / "none.db").string();
    TestDatabase empty(Engine::sqlite);
    for (const std::string& url : {missing, empty.url()}) {
        RunResult r = runProgram(MOXE_MONITOR_EXE, {"--db", url, "--port", "0", "--log", "stderr"});
        // Each refusal must exit with code 1 and never print the listening line.
        EXPECT_EQ(r.code, 1) << url << "\n" << r.err;
        EXPECT_EQ(r.out.find("listening"), std::string::npos);
    }
    // Refusing the missing database must not leave a new SQLite file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "none.db"));
}

} // namespace
} // namespace moxe::test
