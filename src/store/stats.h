#pragma once
// What a database holds, for `moxe-admin stats`.
#include "store/db.h"

#include <cstdint>
#include <string>
#include <vector>

namespace moxe::store {

struct SurveyStats {
    std::string workDate;
    std::int64_t workSeq = 0;
    std::string topic;
    std::string startDate, endDate;
    bool inProgress = false;
    std::int64_t questions = 0;
    std::int64_t respondents = 0; // from the summary
};

struct DatabaseStats {
    std::string engine; // "SQLite" or "PostgreSQL"
    int schemaVersion = 0;
    std::int64_t operators = 0;
    std::int64_t surveys = 0;
    std::int64_t inProgress = 0;
    std::int64_t questions = 0;
    std::int64_t answers = 0;
    std::int64_t respondents = 0;
    std::int64_t responses = 0;
    std::vector<SurveyStats> latest; // newest start date first
};

// Counts of every table and the `latest` surveys by start date. Throws DbError.
DatabaseStats databaseStats(Connection& db, std::size_t latest = 50);

} // namespace moxe::store
