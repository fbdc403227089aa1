/*
 * Builds, checks, upgrades and clears parts of the survey schema on either engine. One script from
 * schemaSql creates every table and stores the version. createSchema either runs that script in
 * one transaction in a database holding none of these tables, or reads the stored version and
 * applies upgradeStep once per version up to kSchemaVersion before rewriting the version row.
 * checkSchema only reads the version and explains any mismatch. deleteSurvey removes a survey's
 * rows, child tables first.
 */
#include "store/schema.h"

#include <string>

namespace moxe::store {
namespace {

// Child tables are clustered on their key in SQLite (no separate rowid b-tree); PostgreSQL
// keeps them as heaps with a primary-key index.
std::string table(Engine engine, std::string_view body) {
    // E.g. for SQLite "CREATE TABLE x (…) WITHOUT ROWID;\n", and for PostgreSQL the same without
    // the suffix.
    std::string s = "CREATE TABLE ";
    s += body;
    if (engine == Engine::sqlite)
        s += " WITHOUT ROWID";
    return s + ";\n";
}

// The ten band columns in the order readCounts expects: n10..n90 for the age bands, then n_all.
const char* const kCounts = "n10 BIGINT NOT NULL, n20 BIGINT NOT NULL, n30 BIGINT NOT NULL,"
                            " n40 BIGINT NOT NULL, n50 BIGINT NOT NULL, n60 BIGINT NOT NULL,"
                            " n70 BIGINT NOT NULL, n80 BIGINT NOT NULL, n90 BIGINT NOT NULL,"
                            " n_all BIGINT NOT NULL";

std::string schemaSql(Engine e) {
    // One script for a single exec. Each table comes before the tables that reference it, and the
    // version row goes in last.
    std::string s;
    s += "CREATE TABLE moxe_schema (version INTEGER NOT NULL);\n";
    s += "CREATE TABLE operators (user_id TEXT PRIMARY KEY, name TEXT NOT NULL,"
         " org_code TEXT NOT NULL, password_hash TEXT);\n";
    s += "CREATE TABLE surveys ("
         "survey_id INTEGER PRIMARY KEY,"
         " work_date TEXT NOT NULL,"
         " work_seq INTEGER NOT NULL CHECK (work_seq BETWEEN 1 AND 999),"
         " topic TEXT NOT NULL,"
         " target INTEGER NOT NULL,"
         " age_from TEXT NOT NULL, age_to TEXT NOT NULL, region TEXT NOT NULL,"
         " carrier TEXT NOT NULL, lost_phone TEXT NOT NULL,"
         " handset_released TEXT NOT NULL CHECK (handset_released IN ('Y', 'N')),"
         " gift_given TEXT NOT NULL CHECK (gift_given IN ('Y', 'N')),"
         " date_basis TEXT NOT NULL CHECK (date_basis IN ('1', '2')),"
         " start_date TEXT NOT NULL, end_date TEXT NOT NULL,"
         " progress TEXT NOT NULL CHECK (progress IN ('Y', 'N')),"
         " UNIQUE (work_date, work_seq));\n";
    // These serve the range filter and ordering of the survey search on either date.
    s += "CREATE INDEX surveys_by_start ON surveys (start_date);\n";
    s += "CREATE INDEX surveys_by_end ON surveys (end_date);\n";
    s += table(e, "questions (survey_id INTEGER NOT NULL REFERENCES surveys (survey_id),"
                  " question_no INTEGER NOT NULL, question_text TEXT NOT NULL,"
                  " PRIMARY KEY (survey_id, question_no))");
    s += table(e, "answers (survey_id INTEGER NOT NULL, question_no INTEGER NOT NULL,"
                  " answer_no INTEGER NOT NULL, answer_text TEXT NOT NULL,"
                  " PRIMARY KEY (survey_id, question_no, answer_no),"
                  " FOREIGN KEY (survey_id, question_no)"
                  " REFERENCES questions (survey_id, question_no))");
    // PostgreSQL checks a declared reference row by row, even inside COPY, at more than twice
    // the cost of loading the row; the importer, the only writer, checks these references
    // itself, so the two bulk tables declare them on SQLite only (where imports switch the
    // checks off anyway).
    // Respondent IDs are opaque keys: compared byte by byte (SQLite's default), a lookup in
    // their index costs PostgreSQL a third of what the database's locale rules would.
    const bool keys = e == Engine::sqlite;
    // The same column text goes into both bulk tables, so their keys compare alike.
    const std::string id =
        keys ? "respondent_id TEXT NOT NULL" : "respondent_id TEXT COLLATE \"C\" NOT NULL";
    s += table(e, std::string("respondents (survey_id INTEGER NOT NULL") +
                      (keys ? " REFERENCES surveys (survey_id)" : "") + ", " + id +
                      ", age INTEGER NOT NULL, PRIMARY KEY (survey_id, respondent_id))");
    s += table(e, "responses (survey_id INTEGER NOT NULL, " + id +
                      ", question_no INTEGER NOT NULL, answer_no INTEGER NOT NULL,"
                      " PRIMARY KEY (survey_id, respondent_id, question_no)" +
                      (keys ? ", FOREIGN KEY (survey_id, respondent_id)"
                              " REFERENCES respondents (survey_id, respondent_id),"
                              " FOREIGN KEY (survey_id, question_no, answer_no)"
                              " REFERENCES answers (survey_id, question_no, answer_no)"
                            : "") +
                      ")");
    s += table(e, std::string("answer_counts (survey_id INTEGER NOT NULL,"
                              " question_no INTEGER NOT NULL, answer_no INTEGER NOT NULL, ") +
                      kCounts + ", PRIMARY KEY (survey_id, question_no, answer_no))");
    s += table(e, std::string("respondent_counts (survey_id INTEGER NOT NULL, ") + kCounts +
                      ", PRIMARY KEY (survey_id))");
    s += "INSERT INTO moxe_schema (version) VALUES (" + std::to_string(kSchemaVersion) + ");\n";
    return s;
}

std::int64_t storedVersion(Connection& db) {
    auto st = db.prepare("SELECT version FROM moxe_schema");
    st->execute();
    if (!st->next())
        throw DbError("the database's schema version is missing", DbFailure::schemaVersion);
    return st->getInt(0);
}

// Each step takes the schema from version n to n + 1 without losing anything.
void upgradeStep(Connection& db, std::int64_t from) {
    // Each case holds one step; e.g. from 1 the column is added and createSchema's loop moves on
    // to 2.
    switch (from) {
    case 1: // operators gain their password hash; none is set, so nobody can log in yet
        db.exec("ALTER TABLE operators ADD COLUMN password_hash TEXT");
        return;
    default:
        // A version with no case here has no way forward.
        throw DbError("no upgrade from schema version " + std::to_string(from));
    }
}

} // namespace

SchemaChange createSchema(Connection& db) {
    // Reading the version inside the transaction lets the upgrade start from the very version it
    // read.
    if (db.tableExists("moxe_schema")) {
        Transaction tx(db);
        std::int64_t v = storedVersion(db);
        if (v == kSchemaVersion)
            return SchemaChange::none;
        // A version below 1 or above kSchemaVersion, e.g. 3, is refused before any change.
        if (v < 1 || v > kSchemaVersion)
            throw DbError("the database has schema version " + std::to_string(v) +
                          ", which this program does not know (it knows up to version " +
                          std::to_string(kSchemaVersion) + ")");
        for (; v < kSchemaVersion; ++v)
            upgradeStep(db, v);
        // The version row changes only after every step ran, and the commit follows it, so a step
        // that throws never records a newer version.
        db.exec("UPDATE moxe_schema SET version = " + std::to_string(kSchemaVersion));
        tx.commit();
        return SchemaChange::upgraded;
    }
    // Without moxe_schema, finding any one of these tables means a half-made or foreign schema,
    // which is refused rather than created over.
    for (const char* t : {"operators", "surveys", "questions", "answers", "respondents",
                          "responses", "answer_counts", "respondent_counts"})
        if (db.tableExists(t))
            throw DbError(std::string("the database already holds a table '") + t +
                              "' but no survey schema version; refusing to touch it",
                          DbFailure::noSchema);
    Transaction tx(db);
    // schemaSql is built for this connection's engine.
    db.exec(schemaSql(db.engine()));
    tx.commit();
    return SchemaChange::created;
}

void checkSchema(Connection& db) {
    if (!db.tableExists("moxe_schema"))
        throw DbError("the database holds no survey schema (create it with: moxe-admin init)",
                      DbFailure::noSchema);
    std::int64_t v = storedVersion(db);
    // Versions 1 to kSchemaVersion - 1 can be upgraded in place, so their message names the
    // command; e.g. version 1 lands here.
    if (v >= 1 && v < kSchemaVersion)
        throw DbError("the database has schema version " + std::to_string(v) +
                          " of an older release; this program needs version " +
                          std::to_string(kSchemaVersion) +
                          " (upgrade it in place with: moxe-admin init)",
                      DbFailure::schemaVersion);
    // Anything else, such as 0 or a newer version, gets the plain message.
    if (v != kSchemaVersion)
        throw DbError("the database has schema version " + std::to_string(v) +
                          "; this program needs version " + std::to_string(kSchemaVersion),
                      DbFailure::schemaVersion);
}

void deleteSurvey(Connection& db, std::int64_t surveyId) {
    // Children go before their parents: counts and responses first, surveys last, so the
    // references declared on SQLite never point at removed rows. Each DELETE text is cached per
    // table.
    for (const char* t : {"answer_counts", "respondent_counts", "responses", "respondents",
                          "answers", "questions", "surveys"})
        db.cached(std::string("DELETE FROM ") + t + " WHERE survey_id = $1").run(surveyId);
}

} // namespace moxe::store
