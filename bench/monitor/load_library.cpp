// Library clients: every call as the desktop program makes it (tpalloc, fbput, tpcall).
#include "load_run.h"
#include "tmax/tmax.h"

#include <atomic>
#include <barrier>
#include <mutex>
#include <thread>

namespace moxe::bench {

namespace {

using Clock = std::chrono::steady_clock;
const char* const kEnvFile = "C:\\WINDOWS\\system32\\tmax.env";

struct Shared {
    std::atomic<long> failed{0};
    std::atomic<long> warmupFailed{0};
    std::mutex mutex;
    std::string firstError;
    void note(const std::string& error) {
        std::lock_guard lock(mutex);
        if (firstError.empty()) {
            firstError = error;
        }
    }
};

// One call; true on success, else the reason.
bool call(const std::string& service, const Request& request, std::string& error) {
    char* b = tpalloc("FIELD", nullptr, 1024);
    if (b == nullptr) {
        error = "tpalloc failed";
        return false;
    }
    for (const auto& e : request.fields.entries()) {
        const FLDID id = static_cast<FLDID>(e.id);
        if (wire::fieldType(e.id) == wire::FieldType::Int32) {
            // A refused put shows as the call's failure.
            const std::int32_t v = *request.fields.integer(e.id, e.occurrence);
            (void)fbput(reinterpret_cast<FBUF*>(b), id, reinterpret_cast<const char*>(&v), 0);
        } else {
            const std::string v(*request.fields.text(e.id, e.occurrence));
            (void)fbput(reinterpret_cast<FBUF*>(b), id, v.c_str(), 0);
        }
    }
    long len = 0;
    const int rc = tpcall(service.c_str(), b, 0, &b, &len, TPNOTRAN);
    if (rc < 0) {
        error = tpstrerror(gettperrno());
    }
    tpfree(b);
    return rc >= 0;
}

} // namespace

RunResult runLibraryClients(const LoadOptions& o, const Request& request,
                            const std::function<void()>& warmedUp) {
    Shared shared;
    std::vector<std::vector<std::int64_t>> latencies(static_cast<std::size_t>(o.clients));
    Clock::time_point start;
    // Every client warms up, then all start the measured part together.
    std::barrier ready(o.clients, [&]() noexcept {
        if (warmedUp) {
            warmedUp();
        }
        start = Clock::now();
    });
    auto client = [&](int c) {
        auto& mine = latencies[static_cast<std::size_t>(c)];
        const long quota = o.calls / o.clients + (c < o.calls % o.clients ? 1 : 0);
        mine.reserve(static_cast<std::size_t>(quota));
        std::string error;
        const bool env = tmaxreadenv(kEnvFile, "DELM_MOXEPRJ") >= 0;
        if (!env) {
            shared.note("tmaxreadenv: " + std::string(tpstrerror(gettperrno())));
        }
        for (int i = 0; i < o.warmup; ++i) {
            if (!env || !call(o.service, request, error)) {
                ++shared.warmupFailed;
                shared.note(error);
            }
        }
        ready.arrive_and_wait();
        const auto end = start + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(o.seconds));
        for (long i = 0; i < quota; ++i) {
            const auto t0 = Clock::now();
            if (t0 >= end) {
                break;
            }
            if (!env || !call(o.service, request, error)) {
                ++shared.failed;
                shared.note(env ? error : "no environment");
            } else {
                mine.push_back(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0)
                        .count());
            }
            if (o.reconnect) {
                tpend();
            }
        }
        tpend();
    };
    std::vector<std::thread> threads;
    for (int c = 0; c < o.clients; ++c) {
        threads.emplace_back(client, c);
    }
    for (auto& t : threads) {
        t.join();
    }
    RunResult r;
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (auto& l : latencies) {
        r.latencies.insert(r.latencies.end(), l.begin(), l.end());
    }
    r.failed = shared.failed;
    r.warmupFailed = shared.warmupFailed;
    r.firstError = shared.firstError;
    return r;
}

} // namespace moxe::bench
