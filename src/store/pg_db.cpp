// The PostgreSQL engine through libpq.
#include "store/backends.h"
#include "store/pg_session.h"

#include <charconv>
#include <utility>
#include <vector>

namespace moxe::store::detail {
namespace {

// Fixed OIDs of PostgreSQL's int8 and text types from the pg_type catalog, passed as parameter
// types when a statement is prepared.
constexpr Oid kInt8Oid = 20;
constexpr Oid kTextOid = 25;

// One server-side prepared statement under name_. Its parameters are kept as text together with
// their type OIDs. It runs in one of three ways: synchronously through execute, row by row through
// each, or queued on the session's pipeline through queue.
class PgStatement final : public Statement {
public:
    PgStatement(PgSession& session, std::string sql, std::string name)
        : Statement(std::move(sql)), session_(session), conn_(session.conn),
          name_(std::move(name)) {}
    ~PgStatement() override {
        // Deallocation is skipped while a pipeline or a COPY is active, because a synchronous
        // PQexec would break into them.
        if (prepared_ && !session_.pipeline && !session_.copying) {
            // Best effort: the server drops prepared statements with the session anyway.
            std::string dealloc = "DEALLOCATE " + name_;
            PQclear(PQexec(conn_, dealloc.c_str()));
        }
    }

    void queue() override {
        // The statement is prepared again only when the bound types differ from the prepared ones.
        // The session is brought idle first because PQprepare is synchronous.
        if (!prepared_ || preparedTypes_ != types_) {
            session_.idle();
            prepareIfNeeded();
        }
        session_.enterPipeline();
        std::vector<const char*> values;
        std::vector<int> lengths;
        paramArrays(values, lengths);
        if (!PQsendQueryPrepared(conn_, name_.c_str(), static_cast<int>(values.size()),
                                 values.data(), lengths.data(), nullptr, 0))
            throw DbError("queue: " + trimMessage(PQerrorMessage(conn_)));
        // Counts queries sent but not yet read; their results are gathered through the session and
        // handed out by takeQueued.
        ++session_.queued;
    }

    void bind(int index, std::int64_t value) override {
        // 24 bytes holds any int64 in decimal, which needs at most 20 characters including the
        // sign.
        char buf[24];
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value);
        set(index, std::string(buf, p), kInt8Oid);
    }
    void bind(int index, std::string_view value) override {
        set(index, std::string(value), kTextOid);
    }
    void bindNull(int index) override {
        // slot grows the arrays when needed; new slots start as null, so any parameter left
        // unbound goes out as NULL.
        slot(index);
        nulls_[index - 1] = true;
    }

    void execute() override {
        session_.idle();
        prepareIfNeeded();
        std::vector<const char*> values;
        std::vector<int> lengths;
        paramArrays(values, lengths);
        // Resets the cursor so that the first next() after this run lands on row 0.
        row_ = -1;
        result_ = Result(PQexecPrepared(conn_, name_.c_str(), static_cast<int>(values.size()),
                                        values.data(), lengths.data(), nullptr, 0));
        checkResult(conn_, result_, "execute");
        // Commands that return no rows leave rows_ at 0, so next() returns false straight away.
        rows_ = PQresultStatus(result_.res) == PGRES_TUPLES_OK ? PQntuples(result_.res) : 0;
    }

    void each(const std::function<void(Statement&)>& row) override {
        // Single-row mode: libpq hands over one row at a time instead of the whole result.
        session_.idle();
        prepareIfNeeded();
        std::vector<const char*> values;
        std::vector<int> lengths;
        paramArrays(values, lengths);
        if (!PQsendQueryPrepared(conn_, name_.c_str(), static_cast<int>(values.size()),
                                 values.data(), lengths.data(), nullptr, 0))
            throw DbError("execute: " + trimMessage(PQerrorMessage(conn_)));
        // libpq requires this right after the send and before the first PQgetResult; it makes each
        // row arrive as its own PGRES_SINGLE_TUPLE result.
        PQsetSingleRowMode(conn_);
        std::string error;
        // Results are read until PQgetResult returns null, because the connection cannot take
        // another command before then. The final zero-row PGRES_TUPLES_OK ends the loop without
        // being treated as an error.
        for (;;) {
            Result r(PQgetResult(conn_));
            if (!r.res)
                break;
            ExecStatusType st = PQresultStatus(r.res);
            if (st == PGRES_SINGLE_TUPLE && error.empty()) {
                result_ = std::move(r);
                rows_ = 1;
                row_ = 0;
                try {
                    row(*this);
                } catch (const std::exception& e) {
                    // Drain the rest so that the connection can be used again, then report.
                    error = e.what();
                    // After the callback throws, the cancel asks the server to stop. Rows still
                    // arriving are drained but no longer passed to the callback, since error is
                    // now set, and only the first error is kept.
                    PQrequestCancel(conn_);
                }
            } else if (st != PGRES_SINGLE_TUPLE && st != PGRES_TUPLES_OK &&
                       st != PGRES_COMMAND_OK && error.empty()) {
                error = trimMessage(PQresultErrorMessage(r.res));
            }
        }
        // Drops the last row's result so that calling next() after each returns false.
        result_ = Result();
        rows_ = 0;
        row_ = -1;
        if (!error.empty())
            throw DbError(error);
    }

    bool next() override {
        // row_ starts at -1, so with 2 rows the first next() moves to 0 and the second to 1; a
        // third finds 1 + 1 >= 2 and returns false.
        if (!result_.res || row_ + 1 >= rows_)
            return false;
        ++row_;
        return true;
    }

    bool isNull(int column) override { return PQgetisnull(result_.res, row_, column) != 0; }

    std::int64_t getInt(int column) override {
        // A NULL column reads as 0; callers that must tell NULL from 0 need isNull.
        if (isNull(column))
            return 0;
        std::string_view s = getText(column);
        std::int64_t v = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        // The whole text must parse as a number, so text such as "12a" or a value outside int64 is
        // refused rather than cut short.
        if (ec != std::errc() || p != s.data() + s.size())
            throw DbError("column " + std::to_string(column) + " is not a whole number");
        return v;
    }

    std::string_view getText(int column) override {
        // The view points into result_ and stays valid only until the next run replaces that
        // result.
        return {PQgetvalue(result_.res, row_, column),
                static_cast<std::size_t>(PQgetlength(result_.res, row_, column))};
    }

    std::int64_t changes() override {
        // PQcmdTuples returns an empty string for commands that report no count, and from_chars
        // then leaves v at 0.
        const char* n = result_.res ? PQcmdTuples(result_.res) : "";
        std::int64_t v = 0;
        std::from_chars(n, n + std::char_traits<char>::length(n), v);
        return v;
    }

private:
    // Parameter types come from the first run's values, so SQL needs no casts; a run with
    // other types prepares the statement again.
    void prepareIfNeeded() {
        if (prepared_ && preparedTypes_ == types_)
            return;
        // The name is reused, so the old server-side statement must be deallocated before
        // preparing again under the same name.
        if (prepared_) {
            std::string dealloc = "DEALLOCATE " + name_;
            PQclear(PQexec(conn_, dealloc.c_str()));
            prepared_ = false;
        }
        Result r(PQprepare(conn_, name_.c_str(), sql().c_str(), static_cast<int>(types_.size()),
                           types_.data()));
        checkResult(conn_, r, "prepare");
        prepared_ = true;
        preparedTypes_ = types_;
    }
    void paramArrays(std::vector<const char*>& values, std::vector<int>& lengths) const {
        values.resize(values_.size());
        lengths.resize(values_.size());
        for (std::size_t i = 0; i < values_.size(); ++i) {
            // A null pointer tells libpq the parameter is NULL; with text-format parameters libpq
            // ignores the lengths.
            values[i] = nulls_[i] ? nullptr : values_[i].c_str();
            lengths[i] = static_cast<int>(values_[i].size());
        }
    }
    void slot(int index) {
        // 65535 is the most parameters the protocol's 16-bit parameter count can carry.
        if (index < 1 || index > 65535)
            throw DbError("bad parameter index " + std::to_string(index));
        auto n = static_cast<std::size_t>(index);
        if (values_.size() < n) {
            values_.resize(n);
            nulls_.resize(n, true);
            types_.resize(n, 0);
        }
    }
    void set(int index, std::string value, Oid type) {
        slot(index);
        values_[index - 1] = std::move(value);
        nulls_[index - 1] = false;
        types_[index - 1] = type;
    }

    PgSession& session_;
    PGconn* conn_;
    std::string name_;
    bool prepared_ = false;
    std::vector<std::string> values_;
    std::vector<bool> nulls_;
    std::vector<Oid> types_;
    std::vector<Oid> preparedTypes_;
    Result result_;
    int rows_ = 0;
    int row_ = -1;
};

void ignoreNotice(void*, const char*) {}

class PgConnection final : public Connection {
public:
    explicit PgConnection(const std::string& url) {
        PGconn* conn = PQconnectdb(url.c_str());
        if (!conn || PQstatus(conn) != CONNECTION_OK) {
            // The error text is read before PQfinish frees the connection it lives in.
            std::string msg = conn ? trimMessage(PQerrorMessage(conn)) : "out of memory";
            PQfinish(conn);
            throw DbError("cannot connect to PostgreSQL: " + msg, DbFailure::connection);
        }
        // Server notices, such as those from DROP ... IF EXISTS, are dropped instead of going to
        // libpq's default printer on stderr.
        PQsetNoticeProcessor(conn, ignoreNotice, nullptr);
        // Fixing the client encoding to UTF8 makes every bound and fetched text UTF-8, whatever
        // the server's own encoding.
        if (PQsetClientEncoding(conn, "UTF8") != 0) {
            PQfinish(conn);
            throw DbError("PostgreSQL: cannot use UTF8 as the client encoding");
        }
        session_.conn = conn;
    }
    ~PgConnection() override {
        // A destructor must not throw, so a failure while bringing the session idle is swallowed.
        // The cached statements are cleared before PQfinish because their destructors still use
        // the connection.
        try {
            session_.idle();
        } catch (...) {
            // Closing anyway.
        }
        clearCache();
        PQfinish(session_.conn);
    }

    Engine engine() const override { return Engine::postgresql; }

    void exec(std::string_view sql) override {
        session_.idle();
        std::string s(sql);
        Result r(PQexec(session_.conn, s.c_str()));
        checkResult(session_.conn, r, "exec");
    }

    std::unique_ptr<Statement> prepare(std::string_view sql) override {
        // Each statement gets the name moxe_N from a per-connection counter, so names never clash
        // within one session.
        return std::make_unique<PgStatement>(session_, std::string(sql),
                                             "moxe_" + std::to_string(++counter_));
    }

    std::vector<std::int64_t> takeQueued() override {
        session_.idle();
        // std::exchange hands over the collected results and leaves done empty for the next batch.
        return std::exchange(session_.done, {});
    }

    bool tableExists(std::string_view name) override {
        // A fresh, uncached statement is used; it is destroyed when st goes out of scope.
        auto st = prepare("SELECT 1 FROM pg_catalog.pg_tables"
                          " WHERE schemaname = current_schema() AND tablename = $1");
        st->run(name);
        return st->next();
    }

    // Goes through exec, so any pipeline is made idle before BEGIN is sent.
    void beginWrite() override { exec("BEGIN"); }

    void copyBegin(std::string_view sql) override { session_.copyBegin(std::string(sql)); }
    void copyWrite(std::string_view rows) override { session_.copyWrite(rows); }
    std::int64_t copyEnd() override { return session_.copyEnd(); }

private:
    PgSession session_;
    unsigned counter_ = 0;
};

} // namespace

std::unique_ptr<Connection> openPostgres(const std::string& url) {
    return std::make_unique<PgConnection>(url);
}

} // namespace moxe::store::detail
