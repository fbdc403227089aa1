// The PostgreSQL engine through libpq.
#include "store/backends.h"

#include <charconv>
#include <libpq-fe.h>
#include <vector>

namespace moxe::store::detail {
namespace {

constexpr Oid kInt8Oid = 20;
constexpr Oid kTextOid = 25;

std::string trimMessage(const char* msg) {
    std::string s = msg ? msg : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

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

void checkResult(PGconn* conn, const Result& r, std::string_view what) {
    if (!r.res)
        throw DbError(std::string(what) + ": " + trimMessage(PQerrorMessage(conn)));
    ExecStatusType st = PQresultStatus(r.res);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        throw DbError(trimMessage(PQresultErrorMessage(r.res)));
}

class PgStatement final : public Statement {
public:
    PgStatement(PGconn* conn, std::string sql, std::string name)
        : Statement(std::move(sql)), conn_(conn), name_(std::move(name)) {}
    ~PgStatement() override {
        if (prepared_) {
            // Best effort: the server drops prepared statements with the session anyway.
            std::string dealloc = "DEALLOCATE " + name_;
            PQclear(PQexec(conn_, dealloc.c_str()));
        }
    }

    void bind(int index, std::int64_t value) override {
        char buf[24];
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value);
        set(index, std::string(buf, p), kInt8Oid);
    }
    void bind(int index, std::string_view value) override {
        set(index, std::string(value), kTextOid);
    }
    void bindNull(int index) override {
        slot(index);
        nulls_[index - 1] = true;
    }

    void execute() override {
        // Parameter types come from the first run's values, so SQL needs no casts; a run with
        // other types prepares the statement again.
        if (!prepared_ || preparedTypes_ != types_) {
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
        std::vector<const char*> values(values_.size());
        std::vector<int> lengths(values_.size());
        for (std::size_t i = 0; i < values_.size(); ++i) {
            values[i] = nulls_[i] ? nullptr : values_[i].c_str();
            lengths[i] = static_cast<int>(values_[i].size());
        }
        row_ = -1;
        result_ = Result(PQexecPrepared(conn_, name_.c_str(), static_cast<int>(values.size()),
                                        values.data(), lengths.data(), nullptr, 0));
        checkResult(conn_, result_, "execute");
        rows_ = PQresultStatus(result_.res) == PGRES_TUPLES_OK ? PQntuples(result_.res) : 0;
    }

    bool next() override {
        if (!result_.res || row_ + 1 >= rows_)
            return false;
        ++row_;
        return true;
    }

    bool isNull(int column) override { return PQgetisnull(result_.res, row_, column) != 0; }

    std::int64_t getInt(int column) override {
        if (isNull(column))
            return 0;
        std::string_view s = getText(column);
        std::int64_t v = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (ec != std::errc() || p != s.data() + s.size())
            throw DbError("column " + std::to_string(column) + " is not a whole number");
        return v;
    }

    std::string_view getText(int column) override {
        return {PQgetvalue(result_.res, row_, column),
                static_cast<std::size_t>(PQgetlength(result_.res, row_, column))};
    }

    std::int64_t changes() override {
        const char* n = result_.res ? PQcmdTuples(result_.res) : "";
        std::int64_t v = 0;
        std::from_chars(n, n + std::char_traits<char>::length(n), v);
        return v;
    }

private:
    void slot(int index) {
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
        conn_ = PQconnectdb(url.c_str());
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            std::string msg = conn_ ? trimMessage(PQerrorMessage(conn_)) : "out of memory";
            PQfinish(conn_);
            throw DbError("cannot connect to PostgreSQL: " + msg);
        }
        PQsetNoticeProcessor(conn_, ignoreNotice, nullptr);
        if (PQsetClientEncoding(conn_, "UTF8") != 0) {
            PQfinish(conn_);
            throw DbError("PostgreSQL: cannot use UTF8 as the client encoding");
        }
    }
    ~PgConnection() override {
        clearCache();
        PQfinish(conn_);
    }

    Engine engine() const override { return Engine::postgresql; }

    void exec(std::string_view sql) override {
        std::string s(sql);
        Result r(PQexec(conn_, s.c_str()));
        checkResult(conn_, r, "exec");
    }

    std::unique_ptr<Statement> prepare(std::string_view sql) override {
        return std::make_unique<PgStatement>(conn_, std::string(sql),
                                             "moxe_" + std::to_string(++counter_));
    }

    bool tableExists(std::string_view name) override {
        auto st = prepare("SELECT 1 FROM pg_catalog.pg_tables"
                          " WHERE schemaname = current_schema() AND tablename = $1");
        st->run(name);
        return st->next();
    }

    void beginWrite() override { exec("BEGIN"); }

private:
    PGconn* conn_ = nullptr;
    unsigned counter_ = 0;
};

} // namespace

std::unique_ptr<Connection> openPostgres(const std::string& url) {
    return std::make_unique<PgConnection>(url);
}

} // namespace moxe::store::detail
