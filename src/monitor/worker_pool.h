#pragma once
// The host's workers: one thread each, running its own event loop, which serves the
// connections given to it from their first byte to their last. Nothing of a connection is
// shared between threads, so a call costs no lock and no thread switch.
#include "monitor/access_log.h"
#include "monitor/dispatch.h"
#include "monitor/service.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace moxe::monitor {

struct WorkerThread {
    Worker worker; // index and state, as a call's dispatch sees them
    asio::io_context io{1};
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
    std::atomic<std::size_t> sessions{0}; // connections assigned to this worker
    std::thread thread;
};

class WorkerPool {
public:
    explicit WorkerPool(AccessLog& log) : log_(log) {}
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Starts `count` workers (at least one). Each makes its state with `factory` (when set)
    // on its own thread before it takes a connection. Returns once every worker is ready;
    // rethrows the first failure of a factory, after ending every thread.
    void start(unsigned count, const WorkerStateFactory& factory);
    // The worker with the fewest connections, for the next one. Only after start.
    WorkerThread& leastBusy();
    // Lets each loop end once the work it holds has ended (a clean stop).
    void release();
    // Ends every loop now, whatever is under way (calls past the stop deadline).
    void cutOff();
    // Waits for every worker thread; each ends its state on its own thread first.
    void join();
    std::size_t size() const noexcept { return workers_.size(); }

private:
    void run(WorkerThread& w);

    AccessLog& log_;
    std::vector<std::unique_ptr<WorkerThread>> workers_;
};

} // namespace moxe::monitor
