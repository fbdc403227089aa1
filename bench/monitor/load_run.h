#pragma once
// The two ways moxe-load drives a host, each returning what happened to every call.
#include "load_options.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace moxe::bench {

struct RunResult {
    std::vector<std::int64_t> latencies; // nanoseconds of each measured call that succeeded
    long failed = 0;                     // measured calls that failed
    long warmupFailed = 0;               // warm-up calls that failed
    std::string firstError;              // what the first failure said
    double seconds = 0;                  // of the measured part
};

// `clients` threads, each calling through the client library (tpcall) on its own connection,
// found through the root's tmax.env. `warmedUp` runs once every client has done its warm-up.
RunResult runLibraryClients(const LoadOptions& o, const Request& request,
                            const std::function<void()>& warmedUp);

// One thread driving `clients` connections to 127.0.0.1:port with raw frames through epoll,
// one call in flight on each (as an event-loop benchmark client does).
RunResult runEventLoop(const LoadOptions& o, const Request& request,
                       const std::function<void()>& warmedUp);

} // namespace moxe::bench
