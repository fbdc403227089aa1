#pragma once
// A libpq connection with the two modes that keep it busy between statements: the pipeline of
// queued runs (Statement::queue) and an open COPY (Connection::copyBegin). Any synchronous use
// of the connection first calls idle(). Internal to the PostgreSQL backend.
#include <cstdint>
#include <libpq-fe.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace moxe::store::detail {

std::string trimMessage(const char* msg);

// Owns one PGresult.
struct Result {
    PGresult* res = nullptr;
    Result() = default;
    explicit Result(PGresult* r) : res(r) {}
    ~Result() { PQclear(res); }
    Result(const Result&) = delete;
    Result& operator=(Result&& o) noexcept {
        std::swap(res, o.res);
        return *this;
    }
};

// Throws DbError unless `r` is a successful command or query result.
void checkResult(PGconn* conn, const Result& r, std::string_view what);

struct PgSession {
    PGconn* conn = nullptr;
    bool pipeline = false;
    int queued = 0;                 // sent, answers not read yet
    std::vector<std::int64_t> done; // changed rows of the queued runs completed so far
    bool copying = false;           // a COPY FROM STDIN is open
    bool copyEnded = false;         // a COPY was ended by other use, its outcome not yet taken
    std::string copyError;          // the outcome of that COPY: empty when it went in
    std::int64_t copyRows = 0;

    void enterPipeline();
    // Reads the answers of everything queued and leaves pipeline mode. Throws DbError when a
    // run failed (the transaction is then aborted on the server).
    void drain();
    // Ends an open COPY and completes the pipeline: the connection is then free for a
    // statement.
    void idle() {
        finishCopy();
        drain();
    }

    void copyBegin(const std::string& sql);
    void copyWrite(std::string_view rows);
    std::int64_t copyEnd();

private:
    // Ends an open COPY and keeps its outcome for copyEnd().
    void finishCopy();
};

} // namespace moxe::store::detail
