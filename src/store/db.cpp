/*
 * Opens a connection by its URL scheme and keeps one prepared statement per SQL text on each
 * connection. Engines that do not override COPY refuse it. A Transaction ends without a rollback
 * only through an explicit commit. nativeSql rewrites $N parameters into SQLite's ?N form.
 */
#include "store/db.h"

#include "store/backends.h"

namespace moxe::store {

std::unique_ptr<Connection> Connection::open(std::string_view url, OpenMode mode) {
    constexpr std::string_view sqlite = "sqlite:";
    if (url.starts_with(sqlite)) {
        std::string path(url.substr(sqlite.size()));
        // "sqlite:" with nothing after it is refused here rather than handed to the backend as an
        // empty path.
        if (path.empty())
            throw DbError("sqlite: URL without a file path");
        return detail::openSqlite(path, mode);
    }
    // PostgreSQL gets the whole URL, scheme included.
    if (url.starts_with("postgresql://") || url.starts_with("postgres://"))
        return detail::openPostgres(std::string(url));
    throw DbError("unknown database URL '" + std::string(url) +
                  "' (expected sqlite:PATH or postgresql://...)");
}

Statement& Connection::cached(std::string_view sql) {
    std::string key(sql);
    auto it = cache_.find(key);
    // prepare() runs only on a miss, and the map owns the statement, so the reference returned
    // stays tied to the cache entry.
    if (it == cache_.end())
        it = cache_.emplace(std::move(key), prepare(sql)).first;
    return *it->second;
}

void Connection::copyBegin(std::string_view) {
    throw DbError("bulk loading (COPY) is a PostgreSQL feature");
}

void Connection::copyWrite(std::string_view) {
    throw DbError("no COPY is open");
}

std::int64_t Connection::copyEnd() {
    throw DbError("no COPY is open");
}

Transaction::Transaction(Connection& db, bool write) : db_(db) {
    if (write)
        db_.beginWrite();
    else
        db_.begin();
}

Transaction::~Transaction() {
    if (!open_)
        return;
    try {
        db_.rollback();
    } catch (...) {
        // The connection is already broken; the engine drops the transaction with it.
    }
}

void Transaction::commit() {
    // open_ is cleared only after COMMIT succeeds; if it throws, the destructor still tries to
    // roll back.
    db_.commit();
    open_ = false;
}

std::string nativeSql(Engine engine, std::string_view sql) {
    if (engine == Engine::postgresql)
        return std::string(sql);
    std::string out;
    out.reserve(sql.size());
    char quote = 0;
    // Only the '$' is replaced and its digits are copied, so "$12" becomes "?12", and in "SELECT
    // '$1', $2" only the second is rewritten. A doubled quote inside a literal closes and reopens
    // it, which keeps the state right.
    for (std::size_t i = 0; i < sql.size(); ++i) {
        char c = sql[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '$' && i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') {
            c = '?';
        }
        out += c;
    }
    return out;
}

} // namespace moxe::store
