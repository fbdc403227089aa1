// Imports large enough to go through the bulk path (COPY on PostgreSQL): respondent IDs that
// need escaping load as written, and one bad row in the middle of thousands is named by file,
// line and reason while the database keeps exactly what it held.
#include "store/csv_import.h"
#include "store/queries.h"
#include "store_support.h"
#include "support/temp_root.h"

#include <fstream>
#include <gtest/gtest.h>

namespace moxe::store {
namespace {

namespace fs = std::filesystem;
using test::TestDatabase;

constexpr int kRespondents = 4000;
constexpr int kQuestions = 3;

// IDs with the characters that COPY's text format and array literals escape.
std::string respondentId(int i) {
    switch (i % 4) {
    case 0:
        return "R" + std::to_string(i);
    case 1:
        return "A\\" + std::to_string(i);
    case 2:
        return "Q\"" + std::to_string(i);
    default:
        return "{C," + std::to_string(i) + "}";
    }
}

std::string csvField(const std::string& v) {
    if (v.find_first_of(",\"") == std::string::npos)
        return v;
    std::string s = "\"";
    for (char c : v)
        s += c == '"' ? std::string("\"\"") : std::string(1, c);
    return s + "\"";
}

// One survey of kRespondents respondents who answer all kQuestions questions. `bad` goes into
// the middle of `badFile` (the line number it lands on is returned), or nowhere when empty.
std::int64_t writeSurvey(const fs::path& dir, const std::string& badFile, const std::string& bad) {
    fs::create_directories(dir);
    std::ofstream(dir / "surveys.csv")
        << "work_date,work_seq,topic,target,age_from,age_to,region,carrier,lost_phone,"
           "handset_released,gift_given,date_basis,start_date,end_date,progress\n"
           "20240301,1,대량 설문,1,10,90,01,01,01,Y,N,1,20240301,20240331,Y\n";
    std::ofstream q(dir / "questions.csv");
    std::ofstream a(dir / "answers.csv");
    q << "work_date,work_seq,question_no,question_text\n";
    a << "work_date,work_seq,question_no,answer_no,answer_text\n";
    for (int i = 1; i <= kQuestions; ++i) {
        q << "20240301,1," << i << ",문항 " << i << "\n";
        for (int j = 1; j <= 3; ++j)
            a << "20240301,1," << i << "," << j << ",답변 " << j << "\n";
    }
    std::vector<std::string> people, answers;
    for (int i = 0; i < kRespondents; ++i) {
        const std::string id = csvField(respondentId(i));
        people.push_back("20240301,1," + id + "," + std::to_string(10 + i % 80));
        for (int k = 1; k <= kQuestions; ++k)
            answers.push_back("20240301,1," + id + "," + std::to_string(k) + "," +
                              std::to_string(1 + (i + k) % 3));
    }
    std::int64_t line = 0;
    for (auto [name, rows] :
         {std::pair{"respondents.csv", &people}, std::pair{"responses.csv", &answers}}) {
        if (!bad.empty() && badFile == name) {
            const std::size_t at = rows->size() / 2;
            rows->insert(rows->begin() + static_cast<std::ptrdiff_t>(at), bad);
            line = static_cast<std::int64_t>(at) + 2; // lines count from 1, after the header
        }
        std::ofstream f(dir / name);
        f << (std::string(name) == "respondents.csv"
                  ? "work_date,work_seq,respondent_id,age\n"
                  : "work_date,work_seq,respondent_id,question_no,answer_no\n");
        for (const std::string& r : *rows)
            f << r << "\n";
    }
    return line;
}

std::vector<std::int64_t> tableCounts(Connection& db) {
    std::vector<std::int64_t> v;
    for (const char* t : {"surveys", "questions", "answers", "respondents", "responses",
                          "answer_counts", "respondent_counts"}) {
        auto st = db.prepare(std::string("SELECT COUNT(*) FROM ") + t);
        st->execute();
        v.push_back(st->next() ? st->getInt(0) : -1);
    }
    return v;
}

class BulkImportTest : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override { MOXE_REQUIRE_ENGINE(GetParam()); }
};

TEST_P(BulkImportTest, LoadsIdsThatNeedEscapingWithTheSummary) {
    TestDatabase t(GetParam());
    auto db = t.create();
    test::TempDir dir;
    writeSurvey(dir.path(), "", "");
    ImportReport r = importDirectory(*db, dir.path());
    ASSERT_TRUE(r.ok) << (r.issues.empty() ? "" : r.issues[0].reason);
    EXPECT_EQ(r.counts.respondents, kRespondents);
    EXPECT_EQ(r.counts.responses, kRespondents * kQuestions);
    auto stats = surveyStatistics(*db, "20240301", 1);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->respondents[9], kRespondents);
    auto st = db->prepare("SELECT COUNT(*) FROM responses WHERE respondent_id IN ($1, $2, $3)");
    st->run(respondentId(1), respondentId(2), respondentId(3));
    ASSERT_TRUE(st->next());
    EXPECT_EQ(st->getInt(0), 3 * kQuestions);
}

struct BadBulkRow {
    const char* name;
    const char* file;
    const char* row;
    const char* reason;
};

const BadBulkRow kBadRows[] = {
    // The COPY goes in; the check of its respondents finds the stranger.
    {"unknown_respondent", "responses.csv", "20240301,1,NOBODY,1,1",
     "응답자가 없습니다: 20240301-1 응답자 'NOBODY'"},
    // The server refuses the COPY; its rows are sent again one by one to name the bad one.
    {"duplicate_response", "responses.csv", "20240301,1,R0,2,1",
     "키가 중복됩니다: 20240301-1 응답자 'R0' 문항 2"},
    {"duplicate_respondent", "respondents.csv", "20240301,1,\"Q\"\"2\",33",
     "키가 중복됩니다: 20240301-1 응답자 'Q\"2'"},
};

class BadBulkRowTest : public testing::TestWithParam<std::tuple<Engine, BadBulkRow>> {};

TEST_P(BadBulkRowTest, IsNamedAndTheDatabaseKeepsWhatItHeld) {
    const auto& [engine, c] = GetParam();
    MOXE_REQUIRE_ENGINE(engine);
    TestDatabase t(engine);
    auto db = t.create();
    test::TempDir before;
    test::copyFixture("basic", before.path());
    ASSERT_TRUE(importDirectory(*db, before.path()).ok);
    const std::vector<std::int64_t> held = tableCounts(*db);

    test::TempDir dir;
    const std::int64_t line = writeSurvey(dir.path(), c.file, c.row);
    ImportReport r = importDirectory(*db, dir.path());
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.issues.size(), 1u) << r.issues.back().reason;
    EXPECT_EQ(r.issues[0].file, c.file);
    EXPECT_EQ(r.issues[0].line, line);
    EXPECT_EQ(r.issues[0].reason, c.reason);
    EXPECT_EQ(tableCounts(*db), held);

    // The same connection imports the good folder afterwards: nothing of the refused
    // import stayed behind on it.
    test::TempDir good;
    writeSurvey(good.path(), "", "");
    EXPECT_TRUE(importDirectory(*db, good.path()).ok);
}

INSTANTIATE_TEST_SUITE_P(Engines, BulkImportTest,
                         testing::Values(Engine::sqlite, Engine::postgresql), test::engineName);
INSTANTIATE_TEST_SUITE_P(Cases, BadBulkRowTest,
                         testing::Combine(testing::Values(Engine::sqlite, Engine::postgresql),
                                          testing::ValuesIn(kBadRows)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == Engine::sqlite
                                                    ? "SQLite_"
                                                    : "PostgreSQL_") +
                                    std::get<1>(info.param).name;
                         });

} // namespace
} // namespace moxe::store
