// The SQLite engine through its C API.
#include "store/backends.h"

#include <charconv>
#include <fcntl.h>
#include <filesystem>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace moxe::store::detail {
namespace {

// Masks an extended result code down to its primary code, so every SQLITE_IOERR_* variant, for
// example, maps to io.
DbFailure failureOf(int rc) {
    switch (rc & 0xFF) {
    case SQLITE_FULL:
        return DbFailure::full;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DbFailure::busy;
    case SQLITE_READONLY:
        return DbFailure::readOnly;
    case SQLITE_CANTOPEN:
        return DbFailure::cannotOpen;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return DbFailure::corrupt;
    case SQLITE_IOERR:
        return DbFailure::io;
    default:
        return DbFailure::other;
    }
}

// A null handle means SQLite could not even allocate one. Otherwise the handle's message and
// extended code describe the last failed call.
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
    if (!db)
        throw DbError(std::string(what) + ": out of memory");
    throw DbError(std::string(what) + ": " + sqlite3_errmsg(db),
                  failureOf(sqlite3_extended_errcode(db)));
}

// Runs to completion inside execute(), keeping the rows: a statement never holds a read
// snapshot open between calls, so a long-lived service session always sees the latest commit.
class SqliteStatement final : public Statement {
public:
    // queued_ refers to the connection's vector, which must outlive the statement. The column
    // count is read once, as it is fixed at prepare.
    SqliteStatement(sqlite3* db, std::string sql, std::vector<std::int64_t>& queued)
        : Statement(std::move(sql)), db_(db), queued_(queued) {
        if (sqlite3_prepare_v3(db_, this->sql().c_str(), static_cast<int>(this->sql().size()),
                               SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK)
            fail(db_, "prepare");
        // SQLite succeeds with no statement for text that holds only whitespace or comments.
        if (!stmt_)
            throw DbError("prepare: empty statement");
        columns_ = sqlite3_column_count(stmt_);
    }
    ~SqliteStatement() override { sqlite3_finalize(stmt_); }

    void bind(int index, std::int64_t value) override {
        check(sqlite3_bind_int64(stmt_, index, value), "bind");
    }
    void bind(int index, std::string_view value) override {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive the bind.
        check(sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                                SQLITE_TRANSIENT),
              "bind");
    }
    void bindNull(int index) override { check(sqlite3_bind_null(stmt_, index), "bind"); }

    void execute() override {
        // A new run drops the rows of the last one.
        cells_.clear();
        rows_ = 0;
        row_ = -1;
        for (;;) {
            int rc = sqlite3_step(stmt_);
            if (rc == SQLITE_ROW) {
                // Each row's cells are appended row-major: with 7 columns, row 2 column 3 sits at
                // index 17. Integers keep their value, and every other non-null type is read as
                // text.
                for (int c = 0; c < columns_; ++c) {
                    Cell cell;
                    cell.type = sqlite3_column_type(stmt_, c);
                    if (cell.type == SQLITE_INTEGER) {
                        cell.i = sqlite3_column_int64(stmt_, c);
                    } else if (cell.type != SQLITE_NULL) {
                        const unsigned char* p = sqlite3_column_text(stmt_, c);
                        cell.s.assign(reinterpret_cast<const char*>(p),
                                      static_cast<std::size_t>(sqlite3_column_bytes(stmt_, c)));
                    }
                    cells_.push_back(std::move(cell));
                }
                ++rows_;
                continue;
            }
            if (rc == SQLITE_DONE) {
                // The change count is read before the reset. The reset ends the run, so no read
                // snapshot stays open, and it keeps the bound values for the next run.
                changes_ = sqlite3_changes64(db_);
                sqlite3_reset(stmt_);
                return;
            }
            // The message is copied before the reset, and the cells are cleared so no half-read
            // rows remain.
            std::string msg = sqlite3_errmsg(db_);
            sqlite3_reset(stmt_);
            cells_.clear();
            rows_ = 0;
            throw DbError(msg, failureOf(rc));
        }
    }

    // SQLite runs in this process: nothing is gained by waiting, so a queued run runs now.
    void queue() override {
        // The change count goes to the connection's list, which takeQueued() hands out and
        // empties.
        execute();
        queued_.push_back(changes_);
    }

    void each(const std::function<void(Statement&)>& row) override {
        // Rows are not buffered: the callback reads the current row straight from the statement
        // through the streaming_ branches, and each text view lasts only until the next step.
        cells_.clear();
        rows_ = 0;
        row_ = -1;
        streaming_ = true;
        struct Done {
            SqliteStatement* st;
            // Runs on return and on a throw from the callback or a step, so the statement is reset
            // in every case.
            ~Done() {
                st->streaming_ = false;
                sqlite3_reset(st->stmt_);
            }
        } done{this};
        for (;;) {
            int rc = sqlite3_step(stmt_);
            if (rc == SQLITE_ROW) {
                row(*this);
                continue;
            }
            if (rc == SQLITE_DONE)
                return;
            throw DbError(sqlite3_errmsg(db_), failureOf(rc));
        }
    }

    bool next() override {
        // row_ starts at -1, so the first next() moves to row 0; with no rows it returns false at
        // once.
        if (row_ + 1 >= rows_)
            return false;
        ++row_;
        return true;
    }

    bool isNull(int column) override {
        if (streaming_)
            return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
        return cell(column).type == SQLITE_NULL;
    }

    std::int64_t getInt(int column) override {
        if (streaming_ && sqlite3_column_type(stmt_, column) == SQLITE_INTEGER)
            return sqlite3_column_int64(stmt_, column);
        // While streaming, a NULL reads as empty text, which parse rejects.
        if (streaming_)
            return parse(getText(column), column);
        const Cell& c = cell(column);
        // A buffered NULL cell reads as 0, and text must parse entirely as a whole number.
        if (c.type == SQLITE_INTEGER || c.type == SQLITE_NULL)
            return c.i;
        return parse(c.s, column);
    }

    std::string_view getText(int column) override {
        if (streaming_) {
            const unsigned char* p = sqlite3_column_text(stmt_, column);
            return p ? std::string_view(
                           reinterpret_cast<const char*>(p),
                           static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                     : std::string_view();
        }
        Cell& c = cell(column);
        // An integer cell is turned into text once and kept, so the returned view stays valid
        // until the next run.
        if (c.type == SQLITE_INTEGER) {
            c.s = std::to_string(c.i);
            c.type = SQLITE_TEXT;
        }
        return c.s;
    }

    std::int64_t changes() override { return changes_; }

private:
    static std::int64_t parse(std::string_view s, int column) {
        std::int64_t v = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        // The whole text must be consumed: "12a" and "" both throw.
        if (ec != std::errc() || p != s.data() + s.size())
            throw DbError("column " + std::to_string(column) + " is not a whole number");
        return v;
    }

    struct Cell {
        int type = SQLITE_NULL;
        std::int64_t i = 0;
        std::string s;
    };
    Cell& cell(int column) {
        // Guards both calls made before next() and columns past the last.
        if (row_ < 0 || row_ >= rows_ || column < 0 || column >= columns_)
            throw DbError("no such row or column");
        return cells_[static_cast<std::size_t>(row_) * static_cast<std::size_t>(columns_) +
                      static_cast<std::size_t>(column)];
    }
    void check(int rc, std::string_view what) {
        if (rc != SQLITE_OK)
            fail(db_, what);
    }

    sqlite3* db_;
    std::vector<std::int64_t>& queued_;
    sqlite3_stmt* stmt_ = nullptr;
    int columns_ = 0;
    std::vector<Cell> cells_;
    std::int64_t rows_ = 0;
    std::int64_t row_ = -1;
    std::int64_t changes_ = 0;
    bool streaming_ = false;
};

// The survey data is for its operators only: a new database file is made readable by its
// owner alone, whatever the umask; SQLite gives its WAL and shared-memory files the mode of
// the database file. An empty file is a valid new database.
void createPrivately(const std::string& path) {
    // O_EXCL creates the file only when it is absent. The mode given to open passes through the
    // umask, so fchmod sets 0600 exactly.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    // An existing file keeps its mode; any other failure shows in the open that follows.
}

class SqliteConnection final : public Connection {
public:
    SqliteConnection(const std::string& path, OpenMode mode) {
        // Existing mode opens only a regular file that is already there.
        if (mode == OpenMode::existing && !std::filesystem::is_regular_file(path))
            throw DbError("database file not found: " + path, DbFailure::notFound);
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
        if (mode == OpenMode::create) {
            flags |= SQLITE_OPEN_CREATE;
            createPrivately(path);
        }
        if (const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr); rc != SQLITE_OK) {
            // sqlite3_open_v2 can return a handle even on failure, so its message is taken before
            // it is closed; a throwing constructor never runs the destructor.
            std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw DbError("cannot open database " + path + ": " + msg,
                          rc == SQLITE_NOMEM ? DbFailure::other : DbFailure::cannotOpen);
        }
        // Writers wait for each other instead of failing; readers never wait in WAL mode.
        sqlite3_busy_timeout(db_, 30000);
        try {
            // A file that is not a database shows here, on the first read.
            exec("PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL;"
                 " PRAGMA cache_size = -65536");
            // WAL mode is stored in the database file, so it is set once at creation and later
            // opens keep it.
            if (mode == OpenMode::create)
                exec("PRAGMA journal_mode = WAL");
        } catch (const DbError& e) {
            // The destructor will not run for a throwing constructor, so the handle is closed
            // here.
            sqlite3_close(db_);
            throw DbError("cannot use database " + path + ": " + e.what(), e.failure());
        }
    }
    ~SqliteConnection() override {
        // The cached statements are released first, since sqlite3_close leaves a handle with
        // unfinalized statements open.
        clearCache();
        sqlite3_close(db_);
    }

    Engine engine() const override { return Engine::sqlite; }

    void exec(std::string_view sql) override {
        // sqlite3_exec needs a terminated string and runs every statement of a script. Its message
        // is freed with sqlite3_free.
        std::string s(sql);
        char* err = nullptr;
        if (const int rc = sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &err); rc != SQLITE_OK) {
            std::string msg = err ? err : sqlite3_errmsg(db_);
            sqlite3_free(err);
            throw DbError(msg, failureOf(rc));
        }
    }

    std::unique_ptr<Statement> prepare(std::string_view sql) override {
        return std::make_unique<SqliteStatement>(db_, nativeSql(Engine::sqlite, sql), queued_);
    }

    // Hands out the change counts of queued runs in queue order and empties the list.
    std::vector<std::int64_t> takeQueued() override { return std::exchange(queued_, {}); }

    bool tableExists(std::string_view name) override {
        auto st = prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = $1");
        st->run(name);
        return st->next();
    }

    // IMMEDIATE takes the write lock at BEGIN, where the busy timeout applies, not at the first
    // write.
    void beginWrite() override { exec("BEGIN IMMEDIATE"); }

private:
    sqlite3* db_ = nullptr;
    std::vector<std::int64_t> queued_;
};

} // namespace

std::unique_ptr<Connection> openSqlite(const std::string& path, OpenMode mode) {
    return std::make_unique<SqliteConnection>(path, mode);
}

} // namespace moxe::store::detail
