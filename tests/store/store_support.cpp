/*
 * Gives each store test a throwaway database and small file helpers. TestDatabase either makes an
 * SQLite file in its own temporary folder or creates a uniquely named database on the server named
 * by MOXE_TEST_PG. Its url() points at that database, and open() and create() hand out new
 * connections to it. The destructor drops the server database or deletes the folder.
 */
#include "store_support.h"

#include "store/schema.h"
#include "support/temp_root.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <unistd.h>

namespace moxe::test {
namespace fs = std::filesystem;

std::optional<std::string> pgServerUrl() {
    const char* v = std::getenv("MOXE_TEST_PG");
    if (!v || !*v)
        return std::nullopt;
    return std::string(v);
}

namespace {

// The server URL with its database name replaced.
std::string withDatabase(const std::string& server, const std::string& name) {
    std::size_t authority = server.find("://");
    std::size_t slash = server.find('/', authority == std::string::npos ? 0 : authority + 3);
    std::size_t query = server.find('?');
    std::string base = server.substr(0, slash == std::string::npos ? query : slash);
    std::string rest = query == std::string::npos ? "" : server.substr(query);
    return base + "/" + name + rest;
}

fs::path makeTempDir() {
    std::string tmpl = (fs::temp_directory_path() / "moxe-store.XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

} // namespace

TestDatabase::TestDatabase(store::Engine engine) : engine_(engine) {
    if (engine == store::Engine::sqlite) {
        dir_ = makeTempDir();
        url_ = "sqlite:" + (dir_ / "test.db").string();
        // Opened in create mode so that the file exists for later open() calls; the returned
        // connection is dropped at once.
        store::Connection::open(url_, store::OpenMode::create);
        return;
    }
    // Process id, a per-process counter and a random part keep names apart across parallel runs
    // and across several objects in one process; the name holds only lowercase letters, digits and
    // underscores, as it goes unquoted into SQL.
    static std::atomic<int> counter{0};
    std::random_device rd;
    pgName_ = "moxe_t_" + std::to_string(getpid()) + "_" + std::to_string(++counter) + "_" +
              std::to_string(rd() % 1000000);
    // Dereferences pgServerUrl(), so callers must skip first when MOXE_TEST_PG is unset, as
    // MOXE_REQUIRE_ENGINE does.
    auto server = store::Connection::open(*pgServerUrl());
    server->exec("CREATE DATABASE " + pgName_);
    url_ = withDatabase(*pgServerUrl(), pgName_);
}

TestDatabase::~TestDatabase() {
    try {
        if (!pgName_.empty()) {
            auto server = store::Connection::open(*pgServerUrl());
            // FORCE ends sessions still connected to the database, which would otherwise make the
            // drop fail.
            server->exec("DROP DATABASE IF EXISTS " + pgName_ + " WITH (FORCE)");
        }
    } catch (const std::exception& e) {
        // Errors become test failures instead of leaving the destructor.
        ADD_FAILURE() << "cannot drop the test database: " << e.what();
    }
    if (!dir_.empty()) {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
}

std::unique_ptr<store::Connection> TestDatabase::open() const {
    return store::Connection::open(url_);
}

std::unique_ptr<store::Connection> TestDatabase::create() const {
    auto db = open();
    store::createSchema(*db);
    return db;
}

std::string engineName(const testing::TestParamInfo<store::Engine>& info) {
    return info.param == store::Engine::sqlite ? "SQLite" : "PostgreSQL";
}

fs::path fixture(const std::string& name) {
    return fs::path(MOXE_STORE_TEST_DATA) / name;
}

void copyFixture(const std::string& name, const fs::path& to) {
    fs::create_directories(to);
    fs::copy(fixture(name), to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

void appendLine(const fs::path& file, std::string_view line) {
    std::ofstream f(file, std::ios::binary | std::ios::app);
    f << line << '\n';
}

std::int64_t lineCount(const fs::path& file) {
    std::string s = readFile(file);
    // Counts LF bytes, so a last line without LF is not counted: "a\nb" gives 1.
    return static_cast<std::int64_t>(std::count(s.begin(), s.end(), '\n'));
}

} // namespace moxe::test
