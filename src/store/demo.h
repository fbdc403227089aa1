#pragma once
// The demo data set: a few dozen Korean surveys over the last year, dated relative to a given
// day, with questions, respondents of every age band (and a few outside 10-99) and exactly the
// requested number of responses. Deterministic: the same day and size give the same data.
// Loaded through the Importer, so the summary is current and every row is checked like an
// imported one.
#include "store/importer.h"

#include <chrono>
#include <functional>
#include <stdexcept>

namespace moxe::store {

// An input refused as a whole (the reason is UTF-8, for the operator).
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DemoOptions {
    std::int64_t responses = 200000;
    std::chrono::sys_days today; // the day the data is dated from
    std::function<void(const ImportCounts&)> progress;
};

inline constexpr int kDemoSurveys = 36;

// Adds the operators 7059 / 가나다 / DELM (and two more) and the demo surveys. Throws
// InputError when the database holds surveys already (the demo never mixes with real data),
// DbError when the database fails; nothing is written then.
ImportCounts loadDemo(Connection& db, const DemoOptions& options);

} // namespace moxe::store
