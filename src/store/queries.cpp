/*
 * Runs the operator check, the survey search and the per-survey reads of criteria, statistics and
 * internal id, each through a statement cached on the connection with request values bound as
 * parameters. The search builds its SQL from only the bounds that are given, then binds them in
 * the same order. The statistics come from one UNION query over the summary tables, in which a
 * part marker separates the answer rows from a single total row. The slow variant reads the
 * responses through two generated statements. Helpers fetch the ten band columns and render the
 * statement text with its bound values.
 */
#include "store/queries.h"

#include "store/summary_sql.h"

namespace moxe::store {
namespace {

// Reads ten adjacent columns into bands 0..9, in the n10..n_all order of the queries; with first =
// 5 that is columns 5 to 14.
BandCounts readCounts(Statement& st, int first) {
    BandCounts c{};
    for (int i = 0; i < 10; ++i)
        c[static_cast<std::size_t>(i)] = st.getInt(first + i);
    return c;
}

// Makes a SQL string literal for display by doubling each quote, e.g. it's becomes 'it''s'.
std::string quoted(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

// Gives "?2" on SQLite and "$2" otherwise, for n = 2.
std::string placeholder(Engine e, int n) {
    return (e == Engine::sqlite ? "?" : "$") + std::to_string(n);
}

// Part 1 is one row per answer, with the LEFT JOIN and COALESCE giving zeros to answers without
// counts. Part 2 is the single total row, with constants in the question columns so both halves
// have the same columns. ORDER BY 1 puts the total last. Both halves filter on $1 and $2, so an
// unknown survey gives no rows at all.
std::string statisticsSql() {
    std::string counts;
    std::string totals;
    for (std::string_view col :
         {"n10", "n20", "n30", "n40", "n50", "n60", "n70", "n80", "n90", "n_all"}) {
        std::string c(col);
        counts += ", COALESCE(c." + c + ", 0) AS " + c;
        totals += ", COALESCE(t." + c + ", 0)";
    }
    return "SELECT 1 AS part, a.question_no, a.answer_no, q.question_text, a.answer_text" + counts +
           "\n  FROM surveys s"
           "\n  JOIN answers a ON a.survey_id = s.survey_id"
           "\n  JOIN questions q ON q.survey_id = a.survey_id AND q.question_no = a.question_no"
           "\n  LEFT JOIN answer_counts c ON c.survey_id = a.survey_id"
           " AND c.question_no = a.question_no AND c.answer_no = a.answer_no"
           "\n WHERE s.work_date = $1 AND s.work_seq = $2"
           "\nUNION ALL"
           "\nSELECT 2, 0, 0, '', ''" +
           totals +
           "\n  FROM surveys s"
           "\n  LEFT JOIN respondent_counts t ON t.survey_id = s.survey_id"
           "\n WHERE s.work_date = $1 AND s.work_seq = $2"
           "\n ORDER BY 1, 2, 3";
}

} // namespace

bool operatorKnown(Connection& db, std::string_view userId, std::string_view orgCode) {
    Statement& st = db.cached("SELECT 1 FROM operators WHERE user_id = $1 AND org_code = $2");
    st.run(userId, orgCode);
    // True when any matching row exists.
    return st.next();
}

std::vector<SurveyListRow> findSurveys(Connection& db, const SurveySearch& search) {
    // The column comes from our own two names, never from the request; only the bounds that
    // are given take part, so each combination is its own prepared statement.
    const std::string col = search.kind == DateKind::start ? "start_date" : "end_date";
    std::string sql = "SELECT work_date, work_seq, date_basis, start_date, end_date, progress,"
                      " topic FROM surveys WHERE 1 = 1";
    int n = 0;
    if (!search.from.empty())
        sql += " AND " + col + " >= $" + std::to_string(++n);
    if (!search.to.empty())
        sql += " AND " + col + " <= $" + std::to_string(++n);
    if (search.progress != Progress::all)
        sql += " AND progress = $" + std::to_string(++n);
    sql += " ORDER BY " + col + " DESC, work_date, work_seq";

    Statement& st = db.cached(sql);
    // Binding must follow the numbering above: with from and progress given and to empty, from
    // binds to $1 and progress to $2.
    int i = 0;
    if (!search.from.empty())
        st.bind(++i, search.from);
    if (!search.to.empty())
        st.bind(++i, search.to);
    // Progress is stored as 'Y' or 'N'.
    if (search.progress != Progress::all)
        st.bind(++i, search.progress == Progress::inProgress ? "Y" : "N");
    st.execute();
    std::vector<SurveyListRow> rows;
    while (st.next()) {
        SurveyListRow r;
        r.workDate = st.getText(0);
        r.workSeq = st.getInt(1);
        r.dateBasis = st.getText(2);
        r.startDate = st.getText(3);
        r.endDate = st.getText(4);
        r.inProgress = st.getText(5) == "Y";
        r.topic = st.getText(6);
        rows.push_back(std::move(r));
    }
    return rows;
}

std::optional<SurveyCriteria> surveyCriteria(Connection& db, std::string_view workDate,
                                             std::int64_t workSeq) {
    Statement& st = db.cached(
        "SELECT topic, target, age_from, age_to, region, carrier, lost_phone, handset_released,"
        " gift_given, date_basis, start_date, end_date, progress"
        " FROM surveys WHERE work_date = $1 AND work_seq = $2");
    st.run(workDate, workSeq);
    if (!st.next())
        return std::nullopt;
    SurveyCriteria c;
    c.workDate = workDate;
    c.workSeq = workSeq;
    c.topic = st.getText(0);
    c.target = st.getInt(1);
    c.ageFrom = st.getText(2);
    c.ageTo = st.getText(3);
    c.region = st.getText(4);
    c.carrier = st.getText(5);
    c.lostPhone = st.getText(6);
    c.handsetReleased = st.getText(7) == "Y";
    c.giftGiven = st.getText(8) == "Y";
    c.dateBasis = st.getText(9);
    c.startDate = st.getText(10);
    c.endDate = st.getText(11);
    c.inProgress = st.getText(12) == "Y";
    return c;
}

std::optional<SurveyStatistics> surveyStatistics(Connection& db, std::string_view workDate,
                                                 std::int64_t workSeq) {
    // Built once per process, since the text never changes.
    static const std::string sql = statisticsSql();
    Statement& st = db.cached(sql);
    st.run(workDate, workSeq);
    SurveyStatistics s;
    bool found = false;
    while (st.next()) {
        // The total row marks the survey as found even when no counts are stored, since its LEFT
        // JOIN still yields zeros.
        if (st.getInt(0) == 2) {
            s.respondents = readCounts(st, 5);
            found = true;
            continue;
        }
        AnswerCountRow r;
        r.questionNo = st.getInt(1);
        r.answerNo = st.getInt(2);
        r.questionText = st.getText(3);
        r.answerText = st.getText(4);
        r.counts = readCounts(st, 5);
        s.rows.push_back(std::move(r));
    }
    if (!found)
        return std::nullopt;
    // The text shows what ran: the statement and, as a trailing comment, the values bound.
    s.sql = st.sql() + "\n-- " + placeholder(db.engine(), 1) + " = " + quoted(workDate) + ", " +
            placeholder(db.engine(), 2) + " = " + std::to_string(workSeq);
    // For serial 7 on SQLite the text ends in "-- ?1 = '…', ?2 = 7", with the work date quoted.
    return s;
}

SurveyStatistics surveyStatisticsFromResponses(Connection& db, std::int64_t id) {
    SurveyStatistics s;
    // The answer texts stay empty here and the counts start at column 3. An unknown id yields no
    // rows and zero totals rather than nothing.
    Statement& st = db.cached(detail::answerCountsFromResponses() + " ORDER BY 2, 3");
    st.run(id);
    while (st.next()) {
        AnswerCountRow r;
        r.questionNo = st.getInt(1);
        r.answerNo = st.getInt(2);
        r.counts = readCounts(st, 3);
        s.rows.push_back(std::move(r));
    }
    Statement& t = db.cached(detail::respondentCountsFromRespondents());
    t.run(id);
    if (t.next())
        s.respondents = readCounts(t, 1);
    // Only the answer statement is shown, without its bound id.
    s.sql = st.sql();
    return s;
}

std::optional<std::int64_t> surveyId(Connection& db, std::string_view workDate,
                                     std::int64_t workSeq) {
    Statement& st =
        db.cached("SELECT survey_id FROM surveys WHERE work_date = $1 AND work_seq = $2");
    st.run(workDate, workSeq);
    if (!st.next())
        return std::nullopt;
    return st.getInt(0);
}

} // namespace moxe::store
