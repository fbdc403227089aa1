// The database interface and the schema on both engines.
#include "store/db.h"
#include "store/messages.h"
#include "store/schema.h"
#include "store_support.h"
#include "support/temp_root.h"

#include <gtest/gtest.h>

namespace moxe::store {
namespace {

using test::TestDatabase;

// Tests the database layer on SQLite and PostgreSQL: bound values, transactions, errors, the
// schema version check, how Connection::open failures map to DbFailure kinds, and the Korean text
// for a full database. Each parameterized test runs MOXE_REQUIRE_ENGINE for its engine in SetUp.
// failureOf runs a callback and returns the kind carried by the DbError it throws, so failures can
// be compared by kind rather than by engine text. SQL is written with $n placeholders on both
// engines; nativeSql rewrites them to ?n for SQLite, and the last test pins that rewrite down.
class DbTest : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override { MOXE_REQUIRE_ENGINE(GetParam()); }
};

TEST_P(DbTest, BoundValuesRoundTripUntouched) {
    TestDatabase t(GetParam());
    auto db = t.open();
    // The schema test below shows that checkSchema fails on what open returns, so the table here
    // is made by hand.
    db->exec("CREATE TABLE kv (k TEXT PRIMARY KEY, n BIGINT, note TEXT)");
    // Values that would break or change SQL pasted together from text.
    const std::vector<std::string> keys = {
        "plain",      "it's", "a\"b",        "x'; DROP TABLE kv; --",
        "설문; 조사", "",     "$1 ?1 :a @b", "back\\slash"};
    // One prepared insert is reused for every key, with values bound by position starting at 1.
    auto ins = db->prepare("INSERT INTO kv (k, n, note) VALUES ($1, $2, $3)");
    std::int64_t n = 0;
    for (const std::string& k : keys) {
        ins->bind(1, k);
        // Setting bit 40 plus a running index gives values above 32 bits: the first key gets
        // 1099511627776, the second 1099511627777, and so on. A truncated or mixed-up integer
        // would show in the check below.
        ins->bind(2, std::int64_t{1} << 40 | n++);
        ins->bindNull(3);
        ins->execute();
        EXPECT_EQ(ins->changes(), 1);
    }
    auto sel = db->prepare("SELECT k, n, note FROM kv WHERE k = $1");
    n = 0;
    for (const std::string& k : keys) {
        // run binds its arguments and executes in one call. Exactly one row must come back for
        // each key, the empty key included.
        sel->run(k);
        ASSERT_TRUE(sel->next()) << k;
        EXPECT_EQ(sel->getText(0), k);
        EXPECT_EQ(sel->getInt(1), std::int64_t{1} << 40 | n++);
        EXPECT_TRUE(sel->isNull(2));
        EXPECT_FALSE(sel->next());
    }
    auto count = db->prepare("SELECT COUNT(*) FROM kv");
    count->execute();
    ASSERT_TRUE(count->next());
    EXPECT_EQ(count->getInt(0), static_cast<std::int64_t>(keys.size()));
}

TEST_P(DbTest, TransactionLeftByAnExceptionIsRolledBack) {
    TestDatabase t(GetParam());
    auto db = t.open();
    db->exec("CREATE TABLE t (v INTEGER)");
    // The exception leaves tx's scope without commit, so the insert of 1 must be undone. Only the
    // committed 2 is found below.
    try {
        Transaction tx(*db);
        db->cached("INSERT INTO t (v) VALUES ($1)").run(1);
        throw std::runtime_error("half way");
    } catch (const std::runtime_error&) {
    }
    {
        Transaction tx(*db);
        db->cached("INSERT INTO t (v) VALUES ($1)").run(2);
        tx.commit();
    }
    auto st = db->prepare("SELECT v FROM t");
    st->execute();
    ASSERT_TRUE(st->next());
    EXPECT_EQ(st->getInt(0), 2);
    EXPECT_FALSE(st->next());
    // A failing statement reports the engine's error and leaves the connection usable.
    EXPECT_THROW(db->exec("INSERT INTO no_such_table VALUES (1)"), DbError);
    EXPECT_THROW(db->prepare("SELEC nonsense")->execute(), DbError);
    st->execute();
    EXPECT_TRUE(st->next());
}

TEST_P(DbTest, SchemaIsCreatedOnceAndItsVersionChecked) {
    TestDatabase t(GetParam());
    auto db = t.open();
    try {
        // On a database without the schema, checkSchema throws, and its message points the
        // operator to moxe-admin init.
        checkSchema(*db);
        FAIL() << "an empty database passed the schema check";
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find("moxe-admin init"), std::string::npos) << e.what();
    }
    EXPECT_EQ(createSchema(*db), SchemaChange::created);
    EXPECT_NO_THROW(checkSchema(*db));
    EXPECT_EQ(createSchema(*db), SchemaChange::none); // a second init changes nothing

    // After the stored version is changed, checkSchema names the version it found, and
    // createSchema refuses rather than touching that database.
    db->exec("UPDATE moxe_schema SET version = 99");
    try {
        checkSchema(*db);
        FAIL() << "a database of another version passed the schema check";
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find("version 99"), std::string::npos) << e.what();
    }
    EXPECT_THROW(createSchema(*db), DbError);
}

TEST_P(DbTest, ForeignTablesWithoutOurVersionAreLeftAlone) {
    TestDatabase t(GetParam());
    auto db = t.open();
    // A surveys table without moxe_schema is not ours. createSchema throws and does not even add
    // its version table.
    db->exec("CREATE TABLE surveys (x INTEGER)");
    EXPECT_THROW(createSchema(*db), DbError);
    EXPECT_FALSE(db->tableExists("moxe_schema"));
}

INSTANTIATE_TEST_SUITE_P(Engines, DbTest, testing::Values(Engine::sqlite, Engine::postgresql),
                         test::engineName);

// Each failure names its kind, so that the programs can tell their operators in Korean.
DbFailure failureOf(const std::function<void()>& what) {
    // Returns the kind of the DbError the callback throws. If the callback returns normally, the
    // test is marked failed and other is returned.
    try {
        what();
    } catch (const DbError& e) {
        return e.failure();
    }
    ADD_FAILURE() << "no DbError";
    return DbFailure::other;
}

TEST(DbOpen, RefusesWhatItCannotUse) {
    test::TempDir dir;
    const std::string missing = (dir.path() / "none.db").string();
    test::writeFile(dir.path() / "junk.db", std::string(4096, 'x'));
    const struct {
        const char* url;
        DbFailure failure;
    } cases[] = {
        {"mysql://localhost/x", DbFailure::other},
        {"sqlite:", DbFailure::other},
        {"postgresql://127.0.0.1:1/none?connect_timeout=2", DbFailure::connection},
    };
    // An unknown URL scheme and an sqlite: URL with no path are other failures. A PostgreSQL
    // server on port 1, with a 2 second connect timeout, cannot be reached and is a connection
    // failure.
    for (const auto& c : cases)
        EXPECT_EQ(failureOf([&] { Connection::open(c.url); }), c.failure) << c.url;
    // A SQLite file that does not exist is notFound, and opening it must not create it.
    EXPECT_EQ(failureOf([&] { Connection::open("sqlite:" + missing); }), DbFailure::notFound);
    EXPECT_FALSE(std::filesystem::exists(missing)); // never created in `existing` mode
    EXPECT_EQ(failureOf([&] { Connection::open("sqlite:" + (dir.path() / "junk.db").string()); }),
              DbFailure::corrupt);
}

TEST(DbFull, IsToldInKoreanWithWhatItLeftBehind) {
    TestDatabase t(Engine::sqlite);
    auto db = t.create();
    // A page limit stands in for a full disk: SQLite answers both with SQLITE_FULL.
    db->exec("PRAGMA max_page_count = 64; CREATE TABLE filler (x BLOB)");
    auto put = db->prepare("INSERT INTO filler VALUES (zeroblob(4096))");
    const DbFailure failure = failureOf([&] {
        for (int i = 0; i < 1000; ++i)
            put->execute();
    });
    EXPECT_EQ(failure, DbFailure::full);
    // msg::dbFailure turns the kind into the Korean text the programs print. For full, that text
    // also says the database was not changed.
    const std::string text = msg::dbFailure(failure);
    EXPECT_NE(text.find("가득 찼습니다"), std::string::npos) << text;
    EXPECT_NE(text.find("데이터베이스는 바뀌지 않았습니다"), std::string::npos) << text;
}

TEST(NativeSql, SqliteGetsNumberedQuestionMarksOutsideQuotes) {
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT $1, $2", "SELECT ?1, ?2"},
        {"WHERE a = $12", "WHERE a = ?12"},
        {"SELECT '$1', \"$2\", $3", "SELECT '$1', \"$2\", ?3"},
        {"SELECT 'it''s $1', $1", "SELECT 'it''s $1', ?1"},
        {"SELECT $ AS x", "SELECT $ AS x"},
    };
    // Each $n outside single or double quotes becomes ?n for SQLite, multi-digit numbers included.
    // A $ without a digit, and text inside quotes (even after a doubled quote), stay as they are.
    // PostgreSQL gets the SQL unchanged.
    for (auto [in, want] : cases) {
        EXPECT_EQ(nativeSql(Engine::sqlite, in), want);
        EXPECT_EQ(nativeSql(Engine::postgresql, in), in);
    }
}

} // namespace
} // namespace moxe::store
