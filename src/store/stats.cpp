/*
 * Gathers the figures shown for a database. It checks the schema first, then runs one counting
 * query per table through a helper that reads the first column of the first row. Respondent and
 * response totals are sums over the summary tables. Last, it lists up to `latest` surveys, each
 * with its question count and its summary respondent count.
 */
#include "store/stats.h"

#include "store/schema.h"

namespace moxe::store {

DatabaseStats databaseStats(Connection& db, std::size_t latest) {
    checkSchema(db);
    DatabaseStats s;
    s.engine = db.engine() == Engine::sqlite ? "SQLite" : "PostgreSQL";
    s.schemaVersion = kSchemaVersion;
    auto count = [&db](const char* sql) {
        auto st = db.prepare(sql);
        st->execute();
        // A query that yields no row counts as 0. COUNT(*) always yields a row, and COALESCE turns
        // the SUM over an empty summary table from NULL into 0.
        return st->next() ? st->getInt(0) : 0;
    };
    s.operators = count("SELECT COUNT(*) FROM operators");
    s.surveys = count("SELECT COUNT(*) FROM surveys");
    s.inProgress = count("SELECT COUNT(*) FROM surveys WHERE progress = 'Y'");
    s.questions = count("SELECT COUNT(*) FROM questions");
    s.answers = count("SELECT COUNT(*) FROM answers");
    // The summary gives these without reading every respondent and response.
    s.respondents = count("SELECT COALESCE(SUM(n_all), 0) FROM respondent_counts");
    s.responses = count("SELECT COALESCE(SUM(n_all), 0) FROM answer_counts");

    auto st =
        db.prepare("SELECT s.work_date, s.work_seq, s.topic, s.start_date, s.end_date, s.progress,"
                   " (SELECT COUNT(*) FROM questions q WHERE q.survey_id = s.survey_id),"
                   " COALESCE(t.n_all, 0)"
                   " FROM surveys s LEFT JOIN respondent_counts t ON t.survey_id = s.survey_id"
                   " ORDER BY s.start_date DESC, s.work_date, s.work_seq LIMIT $1");
    // `latest` is bound as the LIMIT, so 0 gives an empty list. Surveys starting on the same day
    // are ordered by work date and sequence, so their order is fixed.
    st->run(static_cast<std::int64_t>(latest));
    while (st->next()) {
        SurveyStats v;
        v.workDate = st->getText(0);
        v.workSeq = st->getInt(1);
        v.topic = st->getText(2);
        v.startDate = st->getText(3);
        v.endDate = st->getText(4);
        v.inProgress = st->getText(5) == "Y";
        v.questions = st->getInt(6);
        // The LEFT JOIN keeps a survey that has no summary row, and COALESCE gives it 0
        // respondents.
        v.respondents = st->getInt(7);
        s.latest.push_back(std::move(v));
    }
    return s;
}

} // namespace moxe::store
