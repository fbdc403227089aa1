#pragma once
// Support for the store's tests: a fresh database per test on either engine (PostgreSQL when
// MOXE_TEST_PG names a server, skipped otherwise), programs run to their end with their output
// captured, and copies of the fixture folders.
#include "store/db.h"
#include "support/run_program.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace moxe::test {

// The PostgreSQL server of the test run (MOXE_TEST_PG), if any.
std::optional<std::string> pgServerUrl();

// An empty database of its own: an SQLite file in a temporary folder, or a database created
// on the test server with a name no parallel run uses, dropped again at the end.
class TestDatabase {
public:
    explicit TestDatabase(store::Engine engine);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;
    const std::string& url() const { return url_; }
    store::Engine engine() const { return engine_; }
    std::unique_ptr<store::Connection> open() const;
    // Opens the database and creates the schema.
    std::unique_ptr<store::Connection> create() const;

private:
    store::Engine engine_;
    std::filesystem::path dir_;
    std::string url_;
    std::string pgName_;
};

// For TEST_P over engines: skips the test when the engine is not available here.
#define MOXE_REQUIRE_ENGINE(engine)                                                                \
    do {                                                                                           \
        if ((engine) == moxe::store::Engine::postgresql && !moxe::test::pgServerUrl())             \
            GTEST_SKIP() << "MOXE_TEST_PG is not set: no PostgreSQL server for this test";         \
    } while (0)

std::string engineName(const testing::TestParamInfo<store::Engine>& info);

// The fixture folder tests/store/data/<name>.
std::filesystem::path fixture(const std::string& name);
// Copies a fixture folder to `to` (created).
void copyFixture(const std::string& name, const std::filesystem::path& to);
// Appends a line (with LF) to a file.
void appendLine(const std::filesystem::path& file, std::string_view line);
// Number of lines of a file (LF count).
std::int64_t lineCount(const std::filesystem::path& file);

} // namespace moxe::test
