// Operator passwords: the in-place upgrade of a first-release database, the stored hashes,
// imports that leave them alone, and moxe-admin passwd / demo.
#include "store/csv_import.h"
#include "store/passwords.h"
#include "store/schema.h"
#include "store_support.h"
#include "support/temp_root.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace moxe::test {
namespace {

using namespace moxe::store;

// Each test below calls MOXE_REQUIRE_ENGINE itself, so a missing engine skips only that test, and
// the plain TEST cases further down still run.
class PasswordTest : public testing::TestWithParam<Engine> {};

// A database as the first release left it: schema version 1, operators without a password
// column, and surveys in it.
std::unique_ptr<Connection> firstReleaseDatabase(const TestDatabase& t) {
    auto db = t.create();
    ImportReport r = importDirectory(*db, fixture("basic"), {});
    EXPECT_TRUE(r.ok);
    // The column is dropped and the version rewound after an ordinary import, so the surveys,
    // responses and operators come from the usual path and only the password column and the schema
    // version differ from a current database.
    db->exec("ALTER TABLE operators DROP COLUMN password_hash");
    db->exec("UPDATE moxe_schema SET version = 1");
    return db;
}

// Returns the first column of the first row of a single-row aggregate such as COUNT(*), and
// records a failure when the query yields no row.
std::int64_t count(Connection& db, const char* sql) {
    auto st = db.prepare(sql);
    st->execute();
    EXPECT_TRUE(st->next());
    return st->getInt(0);
}

TEST_P(PasswordTest, FirstReleaseDatabaseIsUpgradedInPlaceKeepingEveryRow) {
    MOXE_REQUIRE_ENGINE(GetParam());
    TestDatabase t(GetParam());
    auto db = firstReleaseDatabase(t);
    // Both totals are taken before the upgrade and compared after it, so any row lost or
    // duplicated by the upgrade changes one of them.
    const std::int64_t responses = count(*db, "SELECT COUNT(*) FROM responses");
    const std::int64_t counts = count(*db, "SELECT SUM(n_all) FROM answer_counts");
    ASSERT_GT(responses, 0);

    // A version 1 database must make checkSchema throw DbError, and its message must point the
    // user at moxe-admin init.
    try {
        checkSchema(*db);
        FAIL() << "a first-release database passed the check";
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find("moxe-admin init"), std::string::npos) << e.what();
    }
    // The first createSchema call reports the upgrade, and the second reports none, so running it
    // again on an upgraded database changes nothing.
    EXPECT_EQ(createSchema(*db), SchemaChange::upgraded);
    EXPECT_NO_THROW(checkSchema(*db));
    EXPECT_EQ(createSchema(*db), SchemaChange::none);
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM responses"), responses);
    EXPECT_EQ(count(*db, "SELECT SUM(n_all) FROM answer_counts"), counts);
    // The operator from the fixture survives the upgrade with its name but no hash.
    auto account = operatorAccount(*db, "7059");
    ASSERT_TRUE(account);
    EXPECT_EQ(account->name, "가나다");
    EXPECT_FALSE(account->passwordHash); // nobody can log in until a password is set
}

TEST_P(PasswordTest, HashesVerifyAndImportsNeverTouchThem) {
    MOXE_REQUIRE_ENGINE(GetParam());
    TestDatabase t(GetParam());
    auto db = t.create();
    ASSERT_TRUE(importDirectory(*db, fixture("basic"), {}).ok);
    // 9999 is not an operator in the basic fixture, so setPasswordHash returns false and stores
    // nothing.
    EXPECT_FALSE(setPasswordHash(*db, "9999", hashPassword("x"))); // unknown operator
    ASSERT_TRUE(setPasswordHash(*db, "7059", hashPassword("비밀 번호 ")));

    // The operators file again: the name changes, the password stays.
    TempDir dir;
    // The folder holds only operators.csv, with a header and one row, so this import touches
    // operators alone.
    appendLine(dir.path() / "operators.csv", "user_id,name,org_code");
    appendLine(dir.path() / "operators.csv", "7059,새이름,DELM");
    ASSERT_TRUE(importDirectory(*db, dir.path(), {}).ok);
    auto account = operatorAccount(*db, "7059");
    ASSERT_TRUE(account && account->passwordHash);
    EXPECT_EQ(account->name, "새이름");
    // The stored value starts with the argon2id encoded-hash prefix.
    EXPECT_EQ(account->passwordHash->find("$argon2id$"), 0u);
    EXPECT_TRUE(verifyPassword("비밀 번호 ", *account->passwordHash));
    // Each wrong guess differs from the real password by the trailing space, by emptiness, by one
    // extra space, or entirely.
    for (const char* wrong : {"비밀 번호", "", "비밀 번호  ", "x"})
        EXPECT_FALSE(verifyPassword(wrong, *account->passwordHash)) << wrong;
    // A stored value that is not a hash, or an empty one, makes verifyPassword return false rather
    // than throw.
    EXPECT_FALSE(verifyPassword("x", "not a hash"));
    EXPECT_FALSE(verifyPassword("", ""));
}

TEST_P(PasswordTest, EveryProgramNamesTheUpgradeAndInitMakesIt) {
    MOXE_REQUIRE_ENGINE(GetParam());
    TestDatabase t(GetParam());
    // The returned connection is closed at once, so only the child programs hold the database
    // while they run.
    firstReleaseDatabase(t).reset();
    TempDir dir;
    for (const auto& [program, args] :
         std::vector<std::pair<std::string, std::vector<std::string>>>{
             {MOXE_ADMIN_EXE, {"--db", t.url(), "stats"}},
             {MOXE_ADMIN_EXE, {"--db", t.url(), "import", fixture("basic").string()}},
             {MOXE_MONITOR_EXE, {"--db", t.url(), "--port", "0", "--log", "stderr"}}}) {
        // Each run uses the temporary folder as its working directory and is bounded at 30
        // seconds, so a monitor that does start cannot hold up the test.
        RunResult r = runProgram(program, args, dir.path(), std::chrono::seconds(30));
        EXPECT_NE(r.code, 0) << program << " " << args.back();
        EXPECT_NE(r.err.find("moxe-admin init"), std::string::npos) << program << "\n" << r.err;
    }
    RunResult r = runProgram(MOXE_ADMIN_EXE, {"--db", t.url(), "init"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The success output of init names schema version 2.
    EXPECT_NE(r.out.find("스키마 버전 2"), std::string::npos) << r.out;
    EXPECT_EQ(runProgram(MOXE_ADMIN_EXE, {"--db", t.url(), "stats"}).code, 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, PasswordTest, testing::Values(Engine::sqlite, Engine::postgresql),
                         engineName);

RunResult admin(const std::vector<std::string>& args) {
    return runProgram(MOXE_ADMIN_EXE, args);
}

// moxe-admin passwd with `input` on its standard input (a pipe, as a script gives it).
RunResult passwdFromPipe(const std::string& db, const std::string& id, const std::string& input) {
    // With sh -c the words after the script become $0 to $3: the admin executable, the database,
    // the operator id and the input. printf '%s' writes the input byte for byte with no added
    // newline, so an empty input gives an empty pipe.
    return runProgram("/bin/sh", {"-c", "printf '%s' \"$3\" | \"$0\" --db \"$1\" passwd \"$2\"",
                                  MOXE_ADMIN_EXE, db, id, input});
}

TEST(AdminPasswd, SetsOneLineFromAPipeAndRefusesWhatItCannotSet) {
    TempDir dir;
    // Each test gets its own SQLite file in a temporary folder.
    const std::string url = "sqlite:" + (dir.path() / "x.db").string();
    ASSERT_EQ(admin({"--db", url, "init"}).code, 0);
    ASSERT_EQ(admin({"--db", url, "import", fixture("basic").string()}).code, 0);

    struct Case {
        std::string id, input;
        int code;
        std::string err;
    };
    // The first case must take "secret one" and ignore the second line. The others are refused: an
    // empty line, no input at all, a 300-character line (the message names 256), and an operator
    // that does not exist.
    for (const Case& c : std::vector<Case>{{"7059", "secret one\nignored\n", 0, "바꾸었습니다"},
                                           {"7059", "\n", 1, "비어 있습니다"},
                                           {"7059", "", 1, "비어 있습니다"},
                                           {"7059", std::string(300, 'a') + "\n", 1, "256"},
                                           {"9999", "pw\n", 1, "없습니다"}}) {
        RunResult r = passwdFromPipe(url, c.id, c.input);
        EXPECT_EQ(r.code, c.code) << c.id << " " << c.input << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // For the first case the searched text is "secret one" itself, so the password must never
        // appear on stderr.
        EXPECT_EQ(r.err.find(c.input.substr(0, 6) + "one"), std::string::npos); // never echoed
    }
    auto db = Connection::open(url, OpenMode::existing);
    auto account = operatorAccount(*db, "7059");
    ASSERT_TRUE(account && account->passwordHash);
    // The four refusals came after the first case, so the hash set by the first case must still
    // verify.
    EXPECT_TRUE(verifyPassword("secret one", *account->passwordHash)); // refusals changed nothing

    // With --random, passwd writes 21 bytes to stdout, and the first 20 are the password checked
    // against the stored hash.
    RunResult r = admin({"--db", url, "passwd", "7060", "--random"});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(r.out.size(), 21u) << r.out;
    auto other = operatorAccount(*db, "7060");
    ASSERT_TRUE(other && other->passwordHash);
    EXPECT_TRUE(verifyPassword(r.out.substr(0, 20), *other->passwordHash));
}

TEST(AdminPasswd, DemoWritesThePasswordForItsOwnerOnly) {
    TempRoot root;
    ::umask(022);
    RunResult r = admin({"demo", "--responses", "500"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto file = root.path() / "var" / "demo-password";
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string password = readFile(file);
    ASSERT_EQ(password.size(), 21u);
    // The file holds 21 bytes; dropping the last one leaves the 20-character password, which must
    // appear in stdout and verify against the stored hash of operator 7059.
    password.pop_back();
    EXPECT_NE(r.out.find(password), std::string::npos); // printed once
    auto db = Connection::open("sqlite:" + (root.path() / "var" / "moxe.db").string(),
                               OpenMode::existing);
    auto account = operatorAccount(*db, "7059");
    ASSERT_TRUE(account && account->passwordHash);
    EXPECT_TRUE(verifyPassword(password, *account->passwordHash));
}

} // namespace
} // namespace moxe::test
