// moxe-admin's command line: exit codes, messages and what each command leaves behind.
#include "store_support.h"
#include "support/temp_root.h"

#include <gtest/gtest.h>

namespace moxe::test {
namespace {

// Runs the moxe-admin executable through runProgram for each command and checks its exit code,
// stdout and stderr: 2 for usage errors, 0 for help and success, 1 for refused work. Each test
// first builds a TempRoot. Tests without --db use the default database that the root holds under
// var/moxe.db. Tests with --db point at a file in a TempDir. Commands are chained: init must run
// before demo, import or stats can succeed, and each later step checks what the earlier ones left
// in the database.
RunResult admin(const std::vector<std::string>& args) {
    return runProgram(MOXE_ADMIN_EXE, args);
}

TEST(Admin, UsageErrorsExitTwoAndHelpZero) {
    TempRoot root;
    // Each argument list is a different usage error: no command, an unknown command, import
    // without a folder, a negative or non-numeric --responses, an unknown stats option, and --db
    // with no value. All of them must exit 2, and the failure message names the first argument so
    // the broken case can be seen.
    for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                                 {"bogus"},
                                                 {"import"},
                                                 {"demo", "--responses", "-5"},
                                                 {"demo", "--responses", "many"},
                                                 {"stats", "--nope"},
                                                 {"--db"}}) {
        RunResult r = admin(args);
        EXPECT_EQ(r.code, 2) << (args.empty() ? "(none)" : args[0]) << "\n" << r.err;
    }
    RunResult r = admin({"--help"});
    EXPECT_EQ(r.code, 0);
    // Help goes to stdout, and the command list it prints must include import.
    EXPECT_NE(r.out.find("import"), std::string::npos);
}

TEST(Admin, InitDemoStatsOnTheRootsDefaultDatabase) {
    TempRoot root;
    // Before init the default database file does not exist, so stats stops with exit 1 and reports
    // the missing file.
    RunResult r = admin({"stats"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("database file not found"), std::string::npos) << r.err;

    r = admin({"init"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(root.path() / "var" / "moxe.db"));
    EXPECT_EQ(admin({"init"}).code, 0); // again: nothing changes

    r = admin({"demo", "--responses", "3000"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("응답 3,000"), std::string::npos) << r.out;
    // A second demo is refused with exit 1 because the database already holds surveys.
    r = admin({"demo"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("이미 설문이 있습니다"), std::string::npos) << r.err;

    r = admin({"stats"});
    ASSERT_EQ(r.code, 0) << r.err;
    // stats reads back what demo wrote: 36 surveys, the 3,000 responses asked for (shown with a
    // thousands separator), and the topic of one demo survey.
    EXPECT_NE(r.out.find("설문 36"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("응답 3,000"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("분실폰 찾기 서비스 만족도 조사"), std::string::npos) << r.out;
}

TEST(Admin, ImportReportsEveryBadRowAndWritesNothing) {
    TempRoot root;
    TempDir dir;
    const std::string db = "sqlite:" + (dir.path() / "x.db").string();
    ASSERT_EQ(admin({"--db", db, "init"}).code, 0);
    copyFixture("basic", dir.path() / "in");
    appendLine(dir.path() / "in" / "respondents.csv", "20240105,1,R09,200");
    appendLine(dir.path() / "in" / "responses.csv", "20240105,1,R01,2");

    RunResult r = admin({"--db", db, "import", (dir.path() / "in").string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("respondents.csv:14: age: 0부터 150까지의 정수여야 합니다 ('200')"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("responses.csv:17: 열이 5개여야 하는데 4개입니다"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("데이터베이스는 바뀌지 않았습니다"), std::string::npos) << r.err;
    // The refused import left the database with zero surveys.
    r = admin({"--db", db, "stats"});
    EXPECT_NE(r.out.find("설문 0"), std::string::npos) << r.out;

    // Mended, it goes in; a second time only with --replace.
    copyFixture("basic", dir.path() / "in");
    r = admin({"--db", db, "import", (dir.path() / "in").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("응답 15"), std::string::npos) << r.out;
    // Importing the same folder again without --replace exits 1, because its surveys already
    // exist.
    EXPECT_EQ(admin({"--db", db, "import", (dir.path() / "in").string()}).code, 1);
    r = admin({"--db", db, "import", (dir.path() / "in").string(), "--replace"});
    EXPECT_EQ(r.code, 0) << r.err;
    // With --replace, all 4 fixture surveys are swapped, and the summary reports them as replaced.
    EXPECT_NE(r.out.find("바꾼 설문 4"), std::string::npos) << r.out;

    // A folder that does not exist is an error with exit 1. So is a database URL scheme the
    // program does not know.
    r = admin({"--db", db, "import", (dir.path() / "none").string()});
    EXPECT_EQ(r.code, 1);
    r = admin({"--db", "mysql://x", "stats"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("unknown database URL"), std::string::npos) << r.err;
}

TEST(Admin, ValuesFromFilesAreShownEscapedNeverActedOn) {
    TempRoot root;
    TempDir dir;
    const std::string db = "sqlite:" + (dir.path() / "x.db").string();
    ASSERT_EQ(admin({"--db", db, "init"}).code, 0);
    copyFixture("basic", dir.path() / "in");
    // A BEL byte ends the age value, and an ESC sequence stands in the age_from field of a survey
    // row. Both rows are refused. Stderr must quote each value with its control byte written as a
    // \x escape, and contain neither raw byte.
    appendLine(dir.path() / "in" / "respondents.csv", "20240105,1,R09,2\x07");
    appendLine(dir.path() / "in" / "surveys.csv",
               "20240601,1,x,1,\x1b[2J,20,01,01,01,Y,N,1,20240601,20240620,Y");
    RunResult r = admin({"--db", db, "import", (dir.path() / "in").string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x07'), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("'\\x1B[2J'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("'2\\x07'"), std::string::npos) << r.err;
}

TEST(Admin, DatabaseFailuresAreToldInKoreanWithWhatTheyLeftBehind) {
    TempRoot root;
    TempDir dir;
    // 4096 bytes of 'x' make a file that exists but is not a database.
    writeFile(dir.path() / "junk.db", std::string(4096, 'x'));
    // The first case has no --db, so it reaches the TempRoot default database, which was never
    // created. The other two open the junk file for stats and for import. Every case must exit 1
    // with the Korean message, the note that the database was not changed, and the engine's text.
    const struct {
        std::vector<std::string> args;
        const char* korean;
        const char* engine; // the engine's own words, kept below for whoever digs further
    } cases[] = {
        {{"stats"}, "데이터베이스 파일이 없습니다", "database file not found"},
        {{"--db", "sqlite:" + (dir.path() / "junk.db").string(), "stats"},
         "손상되었거나 데이터베이스 파일이 아닙니다",
         "file is not a database"},
        {{"--db", "sqlite:" + (dir.path() / "junk.db").string(), "import", dir.path().string()},
         "손상되었거나 데이터베이스 파일이 아닙니다",
         "file is not a database"},
    };
    for (const auto& c : cases) {
        RunResult r = admin(c.args);
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.err.find(c.korean), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("데이터베이스는 바뀌지 않았습니다."), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.engine), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace moxe::test
