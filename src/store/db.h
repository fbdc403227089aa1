#pragma once
// A small database interface of our own over the engines' C APIs (SQLite, PostgreSQL):
// connections, prepared statements with bound parameters, transactions and rows.
//
// SQL is written once for both engines with numbered parameters `$1`, `$2`, ... (the SQLite
// backend reads them as `?1`, `?2`). Every value from outside is bound, never pasted into SQL
// text. Texts are UTF-8. A connection and its statements belong to one thread at a time.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace moxe::store {

enum class Engine { sqlite, postgresql };

// What kind of failure a DbError is, so that a program can tell its operator in the
// operator's words; the engine's own message stays in what().
enum class DbFailure {
    other,
    notFound,      // an SQLite file that does not exist
    cannotOpen,    // a file that cannot be opened
    noSchema,      // no survey schema (or a table of ours without it)
    schemaVersion, // a schema of another version
    full,          // the database or the disk is full
    busy,          // locked by another writer for longer than we wait
    readOnly,      // the file or the transaction may not be written
    corrupt,       // not a database, or a damaged one
    io,            // the disk failed to read or write
    connection,    // the server cannot be reached or dropped the connection
};

// A failure reported by the engine (connection, SQL, constraint, ...). what() is the engine's
// message, prefixed with what we were doing where that helps.
class DbError : public std::runtime_error {
public:
    explicit DbError(const std::string& what, DbFailure failure = DbFailure::other)
        : std::runtime_error(what), failure_(failure) {}
    DbFailure failure() const noexcept { return failure_; }

private:
    DbFailure failure_;
};

// A prepared statement. Bind parameters (1-based), execute(), then step through the rows with
// next() and read columns (0-based) of the current row. Binding again after execute() starts a
// new run; bound values persist between runs until replaced.
class Statement {
public:
    virtual ~Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    virtual void bind(int index, std::int64_t value) = 0;
    virtual void bind(int index, std::string_view value) = 0;
    void bind(int index, int value) { bind(index, static_cast<std::int64_t>(value)); }
    void bind(int index, const char* value) { bind(index, std::string_view(value)); }
    void bind(int index, const std::string& value) { bind(index, std::string_view(value)); }
    virtual void bindNull(int index) = 0;

    // Runs the statement with the bound values. Throws DbError on failure.
    virtual void execute() = 0;
    // Moves to the next result row; false when there is none.
    [[nodiscard]] virtual bool next() = 0;
    virtual bool isNull(int column) = 0;
    // A column as a whole number (0 for NULL); throws DbError for a text that is no number.
    virtual std::int64_t getInt(int column) = 0;
    // A column as text; valid until the next call of next() or execute().
    virtual std::string_view getText(int column) = 0;
    // Rows changed by the last execute() of an INSERT, UPDATE or DELETE.
    virtual std::int64_t changes() = 0;

    // Runs the statement with the bound values, possibly later: PostgreSQL sends it without
    // waiting for the answer, so many runs share one round trip. The rows of a queued run
    // are not kept; its count of changed rows comes from Connection::takeQueued(), in queue
    // order. Any other use of the connection first completes what is queued.
    virtual void queue() = 0;

    // Runs the statement and hands each result row to `row` as it is read, without keeping
    // the rows: for results too large to hold. Inside `row` the getters read that row. The
    // statement is finished afterwards, also when `row` throws.
    virtual void each(const std::function<void(Statement&)>& row) = 0;

    // The SQL text as the engine runs it.
    const std::string& sql() const { return sql_; }

    // Binds the arguments in order from $1 and executes.
    template <typename... Args> void run(const Args&... args) {
        int i = 0;
        (bind(++i, args), ...);
        execute();
    }

protected:
    explicit Statement(std::string sql) : sql_(std::move(sql)) {}

private:
    std::string sql_;
};

enum class OpenMode {
    existing, // the database must exist (an SQLite file is never created)
    create    // an SQLite file is created when missing
};

class Connection {
public:
    virtual ~Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens `url`: "sqlite:PATH" or "postgresql://..." (also "postgres://..."). Throws DbError
    // with a clear reason for an unknown scheme, a missing SQLite file in `existing` mode, or a
    // refused connection.
    static std::unique_ptr<Connection> open(std::string_view url,
                                            OpenMode mode = OpenMode::existing);

    virtual Engine engine() const = 0;

    // Runs SQL without parameters (one or more statements separated by semicolons).
    virtual void exec(std::string_view sql) = 0;

    // A new prepared statement owned by the caller.
    virtual std::unique_ptr<Statement> prepare(std::string_view sql) = 0;

    // The prepared statement for `sql`, made once per connection and kept: the fast path for
    // statements run again and again. The reference stays valid as long as the connection.
    Statement& cached(std::string_view sql);

    // Completes every queued run and gives their counts of changed rows in queue order.
    // Throws DbError when one of them failed.
    virtual std::vector<std::int64_t> takeQueued() = 0;

    virtual bool tableExists(std::string_view name) = 0;

    // Bulk loading (PostgreSQL's COPY ... FROM STDIN, text format): copyBegin() starts the
    // COPY statement `sql`, copyWrite() sends rows (tab-separated columns, one line each, as
    // COPY's text format escapes them) while the caller reads more, copyEnd() completes it and
    // gives the rows loaded, or throws DbError with the server's reason when a row was refused
    // (the transaction is then aborted: run the COPY under a savepoint to carry on). Any
    // other use of the connection ends an open COPY first; copyEnd() then reports its
    // outcome. Engines without COPY throw DbError from copyBegin().
    virtual void copyBegin(std::string_view sql);
    virtual void copyWrite(std::string_view rows);
    virtual std::int64_t copyEnd();

    // Starts a transaction that takes the write lock at once (so two writers queue instead of
    // failing half-way).
    virtual void beginWrite() = 0;
    void begin() { exec("BEGIN"); }
    void commit() { exec("COMMIT"); }
    void rollback() { exec("ROLLBACK"); }

protected:
    Connection() = default;
    // Backends call this first in their destructor: statements go before their connection.
    void clearCache() { cache_.clear(); }

private:
    std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
};

// Rolls back on destruction unless committed: a transaction that an exception leaves is never
// half applied.
class Transaction {
public:
    explicit Transaction(Connection& db, bool write = true);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& db_;
    bool open_ = true;
};

// The engine-native form of SQL written with $1, $2, ...: SQLite gets ?1, ?2, ...; text inside
// quotes is left alone.
std::string nativeSql(Engine engine, std::string_view sql);

} // namespace moxe::store
