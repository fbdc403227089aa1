// Imports: the fixture folder with its known counts, the summary against a recount from the
// responses, and refused input that must leave the database exactly as it was.
#include "store/csv_import.h"
#include "store/csv_reader.h"
#include "store/queries.h"
#include "store/schema.h"
#include "store_support.h"
#include "support/temp_root.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace moxe::store {
namespace {

namespace fs = std::filesystem;
using test::TestDatabase;

// Tests importDirectory against the basic fixture folder and against copies of it spoiled in one
// place. The helpers count rows per table. After a refused import, tableCounts must equal what the
// database held before, which is all zeros when it started empty. issuesText renders each issue as
// file:line: reason for failure messages. expectSummaryCurrent compares the stored summary read by
// surveyStatistics with a recount by surveyStatisticsFromResponses. The parameterized tests run on
// both engines; the bad-input table, follow-on cases, line counting, file names and limits use
// SQLite.
std::int64_t count(Connection& db, const std::string& table) {
    auto st = db.prepare("SELECT COUNT(*) FROM " + table);
    st->execute();
    return st->next() ? st->getInt(0) : -1;
}

// Row counts of every table, to show that a refused import wrote nothing.
std::vector<std::int64_t> tableCounts(Connection& db) {
    std::vector<std::int64_t> v;
    for (const char* t : {"operators", "surveys", "questions", "answers", "respondents",
                          "responses", "answer_counts", "respondent_counts"})
        v.push_back(count(db, t));
    return v;
}

std::string issuesText(const ImportReport& r) {
    std::string s;
    for (const ImportIssue& i : r.issues)
        s += i.file + ":" + std::to_string(i.line) + ": " + i.reason + "\n";
    return s;
}

// The summary that the services read equals a recount from the responses themselves.
void expectSummaryCurrent(Connection& db) {
    auto st = db.prepare("SELECT work_date, work_seq, survey_id FROM surveys");
    st->execute();
    int surveys = 0;
    while (st->next()) {
        ++surveys;
        // fast reads the stored summary, slow recounts from the responses. slow has rows only for
        // answers with counts, so j walks it in step. A fast row with no matching slow row must be
        // all zeros.
        auto fast = surveyStatistics(db, st->getText(0), st->getInt(1));
        ASSERT_TRUE(fast);
        SurveyStatistics slow = surveyStatisticsFromResponses(db, st->getInt(2));
        EXPECT_EQ(fast->respondents, slow.respondents) << st->getText(0);
        std::size_t j = 0;
        for (const AnswerCountRow& r : fast->rows) {
            BandCounts want{};
            if (j < slow.rows.size() && slow.rows[j].questionNo == r.questionNo &&
                slow.rows[j].answerNo == r.answerNo)
                want = slow.rows[j++].counts;
            EXPECT_EQ(r.counts, want) << st->getText(0) << " " << r.questionNo << "/" << r.answerNo;
        }
        // Every slow row must have been matched. One left over is a count for an answer that fast
        // does not list.
        EXPECT_EQ(j, slow.rows.size()) << "counts for answers that do not exist";
    }
    // Without this check, an empty surveys table would pass without checking anything.
    EXPECT_GT(surveys, 0);
}

class ImportTest : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override { MOXE_REQUIRE_ENGINE(GetParam()); }
};

TEST_P(ImportTest, FixtureFolderLoadsWithItsCountsAndSummary) {
    TestDatabase t(GetParam());
    auto db = t.create();
    ImportReport r = importDirectory(*db, test::fixture("basic"));
    ASSERT_TRUE(r.ok) << issuesText(r);
    EXPECT_EQ(r.counts.operators, 2);
    EXPECT_EQ(r.counts.surveys, 4);
    EXPECT_EQ(r.counts.questions, 4);
    EXPECT_EQ(r.counts.answers, 9);
    EXPECT_EQ(r.counts.respondents, 12);
    EXPECT_EQ(r.counts.responses, 15);
    // The table order matches tableCounts. The last two figures, 6 and 3, are the summary rows in
    // answer_counts and respondent_counts.
    EXPECT_EQ(tableCounts(*db), (std::vector<std::int64_t>{2, 4, 4, 9, 12, 15, 6, 3}));
    expectSummaryCurrent(*db);

    // Texts keep their quotes and semicolons; the name with a comma came through its quotes.
    auto c = surveyCriteria(*db, "20240105", 2);
    ASSERT_TRUE(c);
    // The topic comes back with its quotes, its semicolon and its SQL-like text unchanged.
    EXPECT_EQ(c->topic, "습득폰 반환 \"빠른\" 절차 조사; 2차 ' OR '1'='1");
    EXPECT_TRUE(operatorKnown(*db, "7060", "DELM"));
    // operatorKnown needs both the user ID and the organisation code to match.
    EXPECT_FALSE(operatorKnown(*db, "7060", "XXXX"));
}

TEST_P(ImportTest, ReplaceSwapsAWholeSurveyAndLaterImportsKeepTheSummaryCurrent) {
    TestDatabase t(GetParam());
    auto db = t.create();
    ASSERT_TRUE(importDirectory(*db, test::fixture("basic")).ok);
    const auto before = tableCounts(*db);

    // Without --replace a survey that exists is refused, and nothing changes.
    test::TempDir dir;
    // The folder holds one whole survey with key 20240105-1, which the fixture already imported.
    test::writeFile(dir.path() / "surveys.csv",
                    "work_date,work_seq,topic,target,age_from,age_to,region,carrier,lost_phone,"
                    "handset_released,gift_given,date_basis,start_date,end_date,progress\n"
                    "20240105,1,새 주제,2,10,20,03,01,02,N,N,2,20240601,20240630,Y\n");
    test::writeFile(dir.path() / "questions.csv",
                    "work_date,work_seq,question_no,question_text\n20240105,1,1,새 문항\n");
    test::writeFile(dir.path() / "answers.csv",
                    "work_date,work_seq,question_no,answer_no,answer_text\n"
                    "20240105,1,1,1,가\n20240105,1,1,2,나\n");
    test::writeFile(dir.path() / "respondents.csv",
                    "work_date,work_seq,respondent_id,age\n20240105,1,N1,30\n");
    test::writeFile(dir.path() / "responses.csv",
                    "work_date,work_seq,respondent_id,question_no,answer_no\n20240105,1,N1,1,2\n");
    ImportReport refused = importDirectory(*db, dir.path());
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(issuesText(refused).find("surveys.csv:2: 이미 있는 설문입니다: 20240105-1"),
              std::string::npos)
        << issuesText(refused);
    EXPECT_EQ(refused.issueCount, 1) << "rows of a refused survey add no reports of their own";
    EXPECT_EQ(tableCounts(*db), before);

    ImportOptions replace;
    replace.replace = true;
    ImportReport r = importDirectory(*db, dir.path(), replace);
    ASSERT_TRUE(r.ok) << issuesText(r);
    EXPECT_EQ(r.counts.replaced, 1);
    auto stats = surveyStatistics(*db, "20240105", 1);
    ASSERT_TRUE(stats);
    ASSERT_EQ(stats->rows.size(), 2u);
    EXPECT_EQ(stats->rows[0].counts, BandCounts{});
    // BandCounts holds nine age bands and then the total. Respondent N1, aged 30, goes into the
    // third band and the total on answer 2 only; answer 1 stays all zeros.
    EXPECT_EQ(stats->rows[1].counts, (BandCounts{0, 0, 1, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(stats->respondents, (BandCounts{0, 0, 1, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(surveyCriteria(*db, "20240105", 1)->topic, "새 주제");

    // Rows for a survey of the database: a new respondent and answer of survey 20240105-2.
    test::TempDir more;
    // This folder adds to the existing survey 20240105-2, which the replace above did not touch.
    test::writeFile(more.path() / "respondents.csv",
                    "work_date,work_seq,respondent_id,age\n20240105,2,R3,15\n");
    test::writeFile(more.path() / "responses.csv",
                    "work_date,work_seq,respondent_id,question_no,answer_no\n20240105,2,R3,1,2\n");
    test::writeFile(more.path() / "operators.csv",
                    "user_id,name,org_code\n7059,가나다 과장,DELM\n");
    ASSERT_TRUE(importDirectory(*db, more.path()).ok);
    auto s2 = surveyStatistics(*db, "20240105", 2);
    ASSERT_TRUE(s2);
    // R3 is aged 15, so its answer 2 counts in the first band and the total. The survey now has 3
    // respondents.
    EXPECT_EQ(s2->rows[1].counts, (BandCounts{1, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(s2->respondents[9], 3);
    EXPECT_EQ(count(*db, "operators"), 2); // a known user ID is updated, not added
    // The recount still matches after rows were added to a survey that was already summarised.
    expectSummaryCurrent(*db);
}

TEST_P(ImportTest, OneBadRowImportsNothing) {
    TestDatabase t(GetParam());
    auto db = t.create();
    test::TempDir dir;
    test::copyFixture("basic", dir.path());
    test::appendLine(dir.path() / "responses.csv", "20240105,1,R08,1,9");
    ImportReport r = importDirectory(*db, dir.path());
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.issues.size(), 1u) << issuesText(r);
    EXPECT_EQ(r.issues[0].file, "responses.csv");
    EXPECT_EQ(r.issues[0].line, 17);
    EXPECT_EQ(tableCounts(*db), (std::vector<std::int64_t>{0, 0, 0, 0, 0, 0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Engines, ImportTest, testing::Values(Engine::sqlite, Engine::postgresql),
                         test::engineName);

// Each case spoils the fixture folder in one place: the import must name the file, the line
// and the reason, and write nothing.
struct BadInput {
    const char* name;
    const char* file;
    // In the table below, the cases with a line append that row to file. The others supply replace
    // as the file's whole new contents.
    const char* line; // appended; nullptr: `replace` replaces the whole file
    const char* reason;
    std::int64_t at = 0; // the line reported; 0: the appended line
    const char* replace = nullptr;
};

// Each case checks the first issue's file and a substring of its reason. For appended rows, the
// expected line is worked out from the file's length.
const BadInput kBadInputs[] = {
    {"missing_column", "responses.csv", "20240105,1,R08,1", "열이 5개여야 하는데 4개입니다"},
    {"extra_column", "answers.csv", "20240105,1,2,3,모름,x", "열이 5개여야 하는데 6개입니다"},
    {"impossible_date", "surveys.csv", "20240230,1,주제,1,10,20,01,01,01,Y,N,1,20240301,20240302,Y",
     "work_date: 올바른 날짜"},
    {"bad_start_date", "surveys.csv", "20240601,1,주제,1,10,20,01,01,01,Y,N,1,2024061,20240620,Y",
     "start_date: 올바른 날짜"},
    {"serial_zero", "surveys.csv", "20240601,0,주제,1,10,20,01,01,01,Y,N,1,20240601,20240620,Y",
     "work_seq: 1부터 999까지"},
    {"serial_1000", "questions.csv", "20240105,1000,1,문항", "work_seq: 1부터 999까지"},
    {"serial_not_number", "respondents.csv", "20240105,1a,R09,30", "work_seq: 1부터 999까지"},
    {"duplicate_survey", "surveys.csv",
     "20240105,1,다시,1,10,20,01,01,01,Y,N,1,20240601,20240620,Y", "키가 중복됩니다"},
    {"duplicate_response", "responses.csv", "20240105,1,R01,1,2", "키가 중복됩니다"},
    {"duplicate_respondent", "respondents.csv", "20240105,1,R01,30", "키가 중복됩니다"},
    {"answer_missing", "responses.csv", "20240105,1,R08,1,9",
     "답변이 없습니다: 20240105-1 문항 1 답변 9"},
    {"question_missing", "answers.csv", "20240105,1,7,1,예", "문항이 없습니다"},
    {"respondent_missing", "responses.csv", "20240105,1,R99,1,1", "응답자가 없습니다"},
    {"survey_missing", "questions.csv", "20231231,1,1,문항", "설문이 없습니다: 20231231-1"},
    {"age_out_of_range", "respondents.csv", "20240105,1,R09,151", "age: 0부터 150까지"},
    {"age_negative", "respondents.csv", "20240105,1,R09,-1", "age: 0부터 150까지"},
    {"bad_yes_no", "surveys.csv", "20240601,1,주제,1,10,20,01,01,01,y,N,1,20240601,20240620,Y",
     "handset_released: Y 또는 N"},
    {"bad_code", "surveys.csv", "20240601,1,주제,1,1O,20,01,01,01,Y,N,1,20240601,20240620,Y",
     "age_from: 코드가"},
    {"period_backwards", "surveys.csv",
     "20240601,1,주제,1,10,20,01,01,01,Y,N,1,20240620,20240601,Y", "start_date(20240620)"},
    {"topic_too_long", "surveys.csv",
     "20240601,1,가나다라마바사아자차카타파하가나다라마바사아자차카타파하가나다라마바사아자차카"
     "타파하가나다라마바사아자차카타파하,1,10,20,01,01,01,Y,N,1,20240601,20240620,Y",
     "topic: 너무 깁니다"},
    {"not_cp949", "questions.csv", "20240105,1,3,이모지 \xF0\x9F\x98\x80",
     "CP949로 나타낼 수 없는"},
    {"invalid_utf8", "questions.csv", "20240105,1,3,\xFF\xFE", "UTF-8이 아닌 바이트"},
    {"quote_in_field", "questions.csv", "20240105,1,3,\"닫힌\"뒤", "따옴표가 올바르지 않습니다"},
    {"open_quote", "questions.csv", "20240105,1,3,\"끝나지 않는", "따옴표가 닫히지 않은"},
    {"wrong_header", "respondents.csv", nullptr, "헤더가 올바르지 않습니다", 1,
     "work_date,work_seq,respondent,age\n20240105,1,R01,9\n"},
    {"empty_file", "operators.csv", nullptr, "헤더가 올바르지 않습니다", 1, ""},
    {"unknown_file", "survey.csv", nullptr, "알 수 없는 파일", -1, "x\n"},
};

class BadInputTest : public testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, IsNamedAndNothingIsWritten) {
    const BadInput& c = GetParam();
    TestDatabase t(Engine::sqlite);
    auto db = t.create();
    test::TempDir dir;
    test::copyFixture("basic", dir.path());
    fs::path file = dir.path() / c.file;
    std::int64_t line = c.at;
    if (c.line) {
        // The appended row becomes the line after the last one, so its number is the current line
        // count plus one.
        line = test::lineCount(file) + 1;
        test::appendLine(file, c.line);
    } else {
        test::writeFile(file, c.replace);
    }
    ImportReport r = importDirectory(*db, dir.path());
    EXPECT_FALSE(r.ok);
    ASSERT_FALSE(r.issues.empty());
    const ImportIssue& first = r.issues.front();
    EXPECT_EQ(first.file, c.file) << issuesText(r);
    // A negative line, used for the unknown file, is not compared.
    if (line >= 0) {
        EXPECT_EQ(first.line, line) << issuesText(r);
    }
    EXPECT_NE(first.reason.find(c.reason), std::string::npos) << issuesText(r);
    // A fresh database that refused the import must still have every table empty.
    EXPECT_EQ(tableCounts(*db), (std::vector<std::int64_t>{0, 0, 0, 0, 0, 0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInputTest, testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ImportLines, AreCountedAcrossQuotedLineBreaksCrLfAndAByteOrderMark) {
    TestDatabase t(Engine::sqlite);
    auto db = t.create();
    test::TempDir dir;
    test::copyFixture("basic", dir.path());
    test::writeFile(dir.path() / "questions.csv",
                    "\xEF\xBB\xBFwork_date,work_seq,question_no,question_text\r\n"
                    "20240105,1,1,서비스에 만족하십니까?\r\n"
                    "20240105,1,2,\"두 줄로\r\n된 문항\"\r\n"
                    "\r\n"
                    "20240105,2,1,반환 절차는?\r\n"
                    "20240410,999,1,대여 기간은?\r\n"
                    "20240410,0,2,일련번호가 틀림\r\n");
    ImportReport r = importDirectory(*db, dir.path());
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.issues.size(), 2u) << issuesText(r);
    EXPECT_EQ(r.issues[0].line, 3);
    EXPECT_NE(r.issues[0].reason.find("제어 문자"), std::string::npos);
    EXPECT_EQ(r.issues[1].line, 8);
    EXPECT_NE(r.issues[1].reason.find("work_seq"), std::string::npos);

    // Lines that end with a lone CR are counted alike.
    test::writeFile(dir.path() / "questions.csv", "work_date,work_seq,question_no,question_text\r"
                                                  "20240105,1,1,서비스에 만족하십니까?\r"
                                                  "20240105,1,2,\"두 줄로\r된 문항\"\r"
                                                  "\r"
                                                  "20240105,2,1,반환 절차는?\r"
                                                  "20240410,999,1,대여 기간은?\r"
                                                  "20240410,0,2,일련번호가 틀림\r");
    // The same content with lone CR line ends must give the same two line numbers.
    r = importDirectory(*db, dir.path());
    ASSERT_EQ(r.issues.size(), 2u) << issuesText(r);
    EXPECT_EQ(r.issues[0].line, 3);
    EXPECT_EQ(r.issues[1].line, 8);

    // The same file without its bad rows imports, header mark and CR LF included.
    test::writeFile(dir.path() / "questions.csv",
                    "\xEF\xBB\xBFwork_date,work_seq,question_no,question_text\r\n"
                    "20240105,1,1,서비스에 만족하십니까?\r\n"
                    "20240105,1,2,\"다시 이용하시겠습니까?\"\r\n"
                    "20240105,2,1,반환 절차는?\r\n"
                    "20240410,999,1,대여 기간은?");
    // The last row has no line break and still counts, giving 4 questions with the BOM and CR LF
    // accepted.
    r = importDirectory(*db, dir.path());
    EXPECT_TRUE(r.ok) << issuesText(r);
    EXPECT_EQ(r.counts.questions, 4);
}

// A row refused before its values are checked (its bytes, its header, its columns, a number)
// is reported once: the rows that refer to it add no reports of their own.
TEST(ImportFollowOn, RowsReferringToARefusedRowAreNotReportedAgain) {
    // Each case breaks one row (or a header) before its values are checked, and adds rows in other
    // files that refer to it. issueCount must stay 1, with the first issue in the broken file. The
    // referring rows must not be reported as lacking their survey, question or respondent.
    const struct {
        const char* what;
        const char* file;
        const char* line; // appended; nullptr: `replace` replaces the whole file
        const char* replace;
        std::vector<std::pair<const char*, const char*>> referring; // appended to other files
    } cases[] = {
        {"question header wrong",
         "questions.csv",
         nullptr,
         "work_date,seq,no,text\n20240105,1,1,x\n",
         {}},
        {"question not UTF-8",
         "questions.csv",
         "20240105,1,3,\xFF",
         nullptr,
         {{"answers.csv", "20240105,1,3,1,예"}, {"responses.csv", "20240105,1,R01,3,1"}}},
        {"answer with a column too many",
         "answers.csv",
         "20240105,1,2,3,모름,x",
         nullptr,
         {{"responses.csv", "20240105,1,R01,2,3"}}},
        {"respondent age not UTF-8",
         "respondents.csv",
         "20240105,1,R09,3\xFF",
         nullptr,
         {{"responses.csv", "20240105,1,R09,1,1"}}},
        {"respondent file unreadable header",
         "respondents.csv",
         nullptr,
         "\xFF\n20240105,1,R01,9\n",
         {}},
        {"survey target no number",
         "surveys.csv",
         "20240601,1,주제,1x,10,20,01,01,01,Y,N,1,20240601,20240620,Y",
         nullptr,
         {{"questions.csv", "20240601,1,1,문항"}}},
        {"survey not UTF-8",
         "surveys.csv",
         "20240601,1,\xFF,1,10,20,01,01,01,Y,N,1,20240601,20240620,Y",
         nullptr,
         {{"questions.csv", "20240601,1,1,문항"}, {"respondents.csv", "20240601,1,R01,30"}}},
        {"survey file with a bad header", "surveys.csv", nullptr, "work_date\n20240105\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own database and folder, so one case's state cannot affect the next.
        TestDatabase t(Engine::sqlite);
        auto db = t.create();
        test::TempDir dir;
        test::copyFixture("basic", dir.path());
        if (c.line)
            test::appendLine(dir.path() / c.file, c.line);
        else
            test::writeFile(dir.path() / c.file, c.replace);
        for (const auto& [file, line] : c.referring)
            test::appendLine(dir.path() / file, line);
        ImportReport r = importDirectory(*db, dir.path());
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.issueCount, 1) << issuesText(r);
        ASSERT_FALSE(r.issues.empty());
        EXPECT_EQ(r.issues[0].file, c.file);
    }
}

TEST(ImportFolder, FileNamesMatchWithoutRegardToCase) {
    TestDatabase t(Engine::sqlite);
    auto db = t.create();
    test::TempDir dir;
    test::copyFixture("basic", dir.path());
    // Files renamed with other letter cases are still found, and every response still goes in.
    fs::rename(dir.path() / "responses.csv", dir.path() / "Responses.CSV");
    fs::rename(dir.path() / "surveys.csv", dir.path() / "SURVEYS.csv");
    ImportReport r = importDirectory(*db, dir.path());
    ASSERT_TRUE(r.ok) << issuesText(r);
    EXPECT_EQ(r.counts.responses, count(*db, "responses"));
    EXPECT_GT(r.counts.responses, 0);

    // Two names for one file: which one is meant cannot be told.
    TestDatabase t2(Engine::sqlite);
    auto db2 = t2.create();
    test::TempDir both;
    test::copyFixture("basic", both.path());
    // answers.csv and Answers.csv both match the same file name. The import refuses with a single
    // issue rather than picking one.
    fs::copy_file(both.path() / "answers.csv", both.path() / "Answers.csv");
    r = importDirectory(*db2, both.path());
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.issues.size(), 1u) << issuesText(r);
    EXPECT_NE(r.issues[0].reason.find("대소문자만 다른"), std::string::npos);
}

TEST(ImportLimits, ManyBadRowsAreCountedAndAHugeFileIsReadInBoundedMemory) {
    TestDatabase t(Engine::sqlite);
    auto db = t.create();
    test::TempDir dir;
    test::copyFixture("basic", dir.path());
    // 500 responses name unknown respondents. issueCount counts all 500, while issues keeps only
    // the first 100 texts.
    for (int i = 0; i < 500; ++i)
        test::appendLine(dir.path() / "responses.csv",
                         "20240105,1,NOBODY" + std::to_string(i) + ",1,1");
    ImportReport r = importDirectory(*db, dir.path());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.issueCount, 500);
    EXPECT_EQ(r.issues.size(), 100u); // the texts kept are bounded, the count is not

    // A 2 GB file without a line break (sparse, so the test costs no disk) is refused at its
    // first record instead of being taken into memory.
    fs::path huge = dir.path() / "respondents.csv";
    int fd = ::open(huge.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{2} << 30), 0);
    ::close(fd);
    r = importDirectory(*db, dir.path());
    EXPECT_FALSE(r.ok);
    ASSERT_FALSE(r.issues.empty());
    EXPECT_EQ(r.issues[0].file, "respondents.csv");
    EXPECT_EQ(r.issues[0].line, 1);
    EXPECT_NE(r.issues[0].reason.find("행이 너무 깁니다"), std::string::npos);
    EXPECT_EQ(tableCounts(*db), (std::vector<std::int64_t>{0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ImportFolder, ThatIsMissingOrEmptyIsRefused) {
    TestDatabase t(Engine::sqlite);
    auto db = t.create();
    test::TempDir dir;
    // A missing folder fails. An existing empty one gives a single issue saying there are no CSV
    // files to import.
    EXPECT_FALSE(importDirectory(*db, dir.path() / "none").ok);
    ImportReport r = importDirectory(*db, dir.path());
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.issues.size(), 1u);
    EXPECT_NE(r.issues[0].reason.find("가져올 CSV 파일이 없습니다"), std::string::npos);
}

} // namespace
} // namespace moxe::store
