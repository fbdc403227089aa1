// The libpq connection's pipeline and COPY modes.
#include "store/pg_session.h"

#include "store/db.h"

#include <charconv>

namespace moxe::store::detail {

// Drops the trailing newlines and spaces that libpq leaves on its messages, e.g. "x failed\n"
// becomes "x failed"; a null message gives an empty string.
std::string trimMessage(const char* msg) {
    std::string s = msg ? msg : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// The kind of a failure, from the SQLSTATE of its result or the state of the connection.
DbFailure failureOf(PGconn* conn, const PGresult* res) {
    // A null result has no SQLSTATE, so it counts as a connection failure only when the connection
    // is marked bad. Codes of class 08 or 57P also count as connection failures, and anything
    // unmatched is other.
    const char* code = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    const std::string_view state = code ? code : "";
    if (state == "53100")
        return DbFailure::full;
    if (state == "53300" || state == "40P01" || state == "55P03")
        return DbFailure::busy;
    if (state == "25006")
        return DbFailure::readOnly;
    if (state == "XX001" || state == "XX002")
        return DbFailure::corrupt;
    if (state.starts_with("08") || state.starts_with("57P") || PQstatus(conn) == CONNECTION_BAD)
        return DbFailure::connection;
    return DbFailure::other;
}

// Only the null-result case is prefixed with `what`, since its reason sits on the connection. Any
// status but command or tuples OK, COPY_IN included, throws with the result's own message.
void checkResult(PGconn* conn, const Result& r, std::string_view what) {
    if (!r.res)
        throw DbError(std::string(what) + ": " + trimMessage(PQerrorMessage(conn)),
                      failureOf(conn, nullptr));
    ExecStatusType st = PQresultStatus(r.res);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        throw DbError(trimMessage(PQresultErrorMessage(r.res)), failureOf(conn, r.res));
}

namespace {

// PQcmdTuples gives the count of the command tag as text, e.g. "3" for three inserted rows, and an
// empty string for commands without one; from_chars then fails and 0 stays.
std::int64_t commandRows(const PGresult* res) {
    const char* n = PQcmdTuples(const_cast<PGresult*>(res));
    std::int64_t v = 0;
    std::from_chars(n, n + std::char_traits<char>::length(n), v);
    return v;
}

} // namespace

void PgSession::enterPipeline() {
    // libpq enters pipeline mode only on an idle connection, so an open COPY is ended first; a
    // repeated call while in the pipeline changes nothing, and queued keeps counting.
    finishCopy();
    if (pipeline)
        return;
    if (!PQenterPipelineMode(conn))
        throw DbError("pipeline: " + trimMessage(PQerrorMessage(conn)));
    pipeline = true;
}

void PgSession::drain() {
    if (!pipeline)
        return;
    std::string error;
    DbFailure failure = DbFailure::other;
    // The sync closes the batch. Each queued run then answers with one result and a NULL, read in
    // queue order so that done lines up with the runs, stopping at the first failure.
    if (!PQpipelineSync(conn))
        error = "pipeline: " + trimMessage(PQerrorMessage(conn));
    for (int i = 0; i < queued && error.empty(); ++i) {
        Result r(PQgetResult(conn));
        if (!r.res) {
            error = "pipeline: " + trimMessage(PQerrorMessage(conn));
            break;
        }
        ExecStatusType st = PQresultStatus(r.res);
        if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
            done.push_back(commandRows(r.res));
        } else {
            error = st == PGRES_PIPELINE_ABORTED ? "pipeline aborted"
                                                 : trimMessage(PQresultErrorMessage(r.res));
            failure = failureOf(conn, r.res);
        }
        Result end(PQgetResult(conn)); // the NULL that closes each run's answers
    }
    // Skip to the sync point (past aborted runs after an error).
    for (int guard = 0; guard < 2 * queued + 4; ++guard) {
        // Each run gives at most a result and a NULL, so 2 * queued + 4 reads (10 for three runs)
        // reach the sync unless the connection broke.
        Result r(PQgetResult(conn));
        if (r.res && PQresultStatus(r.res) == PGRES_PIPELINE_SYNC)
            break;
    }
    queued = 0;
    pipeline = false;
    // PQexitPipelineMode refuses while results are unread, hence the skip to the sync first. Its
    // own failure is reported only when no run failed.
    if (!PQexitPipelineMode(conn) && error.empty())
        error = "pipeline: " + trimMessage(PQerrorMessage(conn));
    if (!error.empty()) {
        // No partial counts survive a failure, and a failure left as other is classed by the
        // connection's state.
        done.clear();
        throw DbError(error, failure == DbFailure::other ? failureOf(conn, nullptr) : failure);
    }
}

void PgSession::copyBegin(const std::string& sql) {
    // idle() closes any earlier COPY and pipeline; clearing copyEnded discards an outcome that
    // copyEnd() never took.
    idle();
    copyEnded = false;
    Result r(PQexec(conn, sql.c_str()));
    if (!r.res || PQresultStatus(r.res) != PGRES_COPY_IN) {
        checkResult(conn, r, "copy");
        // Reached when the statement ran without error but is not a COPY FROM STDIN.
        throw DbError("copy: the statement is no COPY FROM STDIN");
    }
    copying = true;
}

void PgSession::copyWrite(std::string_view rows) {
    // copyEnded tells a COPY that idle() closed under the caller apart from no COPY at all.
    if (!copying)
        throw DbError(copyEnded ? "copy: ended by another statement" : "no COPY is open");
    if (rows.empty())
        return;
    if (PQputCopyData(conn, rows.data(), static_cast<int>(rows.size())) != 1) {
        // The connection broke; the COPY's result will say why.
        finishCopy();
        // This throw already reports the COPY's outcome, so copyEnd() must not report it again.
        // The server's reason wins when it gave one.
        copyEnded = false;
        throw DbError("copy: " + (copyError.empty() ? trimMessage(PQerrorMessage(conn))
                                                    : std::exchange(copyError, {})));
    }
}

void PgSession::finishCopy() {
    if (!copying)
        return;
    copying = false;
    copyEnded = true;
    copyError.clear();
    copyRows = 0;
    if (PQputCopyEnd(conn, nullptr) != 1)
        copyError = trimMessage(PQerrorMessage(conn));
    // The COPY's result, then the NULL that ends it; bounded in case the connection broke.
    for (int guard = 0; guard < 8; ++guard) {
        Result r(PQgetResult(conn));
        if (!r.res)
            break;
        ExecStatusType st = PQresultStatus(r.res);
        if (st == PGRES_COMMAND_OK)
            copyRows = commandRows(r.res);
        else if (copyError.empty())
            copyError = trimMessage(PQresultErrorMessage(r.res));
        // A result still in COPY_IN means the server waits for more data. Ending with an error
        // message makes it fail the COPY, so the loop can reach its NULL.
        if (st == PGRES_COPY_IN && PQputCopyEnd(conn, "ended") != 1)
            break;
    }
}

std::int64_t PgSession::copyEnd() {
    finishCopy();
    // Only copyEnded shows a waiting outcome, and it is taken once: a second copyEnd() throws "no
    // COPY is open".
    if (!copyEnded)
        throw DbError("no COPY is open");
    copyEnded = false;
    if (!copyError.empty())
        throw DbError(std::exchange(copyError, {}));
    return copyRows;
}

} // namespace moxe::store::detail
