/*
 * Runs a fixed set of threads, each driving its own io_context that a work guard keeps alive.
 * start builds each worker's state on that worker's own thread and blocks on a latch until every
 * factory has run. If any factory fails, it tears the whole pool down and rethrows that failure.
 * leastBusy picks a worker by its session counter. Shutdown is release, then cutOff, then join,
 * and the destructor runs all three in that order.
 */
#include "monitor/worker_pool.h"

#include <exception>
#include <latch>
#include <string>

namespace moxe::monitor {

WorkerPool::~WorkerPool() {
    release();
    cutOff();
    join();
}

void WorkerPool::start(unsigned count, const WorkerStateFactory& factory) {
    // A count of zero becomes one, so workers_ is never empty after start and leastBusy's front()
    // always has an element.
    count = count == 0 ? 1 : count;
    for (unsigned i = 0; i < count; ++i) {
        // WorkerThread holds an io_context and an atomic, neither of them movable, so the vector
        // holds pointers; each thread's reference to its WorkerThread stays valid however the
        // vector grows.
        workers_.push_back(std::make_unique<WorkerThread>());
        WorkerThread& w = *workers_.back();
        w.worker.index = i;
        // The guard stops io.run from returning while the loop has no work yet; it holds until
        // release resets it.
        w.guard.emplace(w.io.get_executor());
    }
    // Each thread counts down once, whether its factory succeeded or threw, so this wait cannot
    // hang on a failing factory.
    std::latch ready(static_cast<std::ptrdiff_t>(count));
    std::vector<std::exception_ptr> failures(count);
    for (unsigned i = 0; i < count; ++i) {
        WorkerThread& w = *workers_[i];
        w.thread = std::thread([this, &w, i, &ready, &failures, &factory] {
            bool ok = true;
            try {
                if (factory) {
                    w.worker.state = factory(i);
                }
            } catch (...) {
                failures[i] = std::current_exception();
                ok = false;
            }
            ready.count_down(); // `ready`, `failures` and `factory` are not used after this
            if (ok) {
                // A worker whose factory failed skips its loop, so its thread ends at once and
                // join below returns.
                run(w);
            }
        });
    }
    ready.wait();
    // Only the first failure in index order is rethrown: if workers 1 and 3 both fail, worker 1's
    // is rethrown. clear leaves the pool empty, so the destructor then finds nothing to do.
    for (auto& failure : failures) {
        if (failure) {
            release();
            cutOff();
            join();
            workers_.clear();
            std::rethrow_exception(failure);
        }
    }
}

void WorkerPool::run(WorkerThread& w) {
    // A handler that throws must not end the worker and strand its connections.
    for (;;) {
        try {
            // run returns normally only once the loop is stopped or out of work; after a handler
            // throws, the loop is entered again.
            w.io.run();
            break;
        } catch (const std::exception& e) {
            log_.warn("worker " + std::to_string(w.worker.index) + ": " + e.what());
        } catch (...) {
            log_.warn("worker " + std::to_string(w.worker.index) + ": unknown error");
        }
    }
    // The state is destroyed here, so it ends on the worker thread before join returns.
    w.worker.state.reset(); // the worker's database session ends on its own thread
}

WorkerThread& WorkerPool::leastBusy() {
    // Requires a started pool. Ties keep the earliest worker: with sessions 2, 1, 1 it picks index
    // 1. Relaxed loads can read slightly stale counts, so the pick is only a balance.
    WorkerThread* best = workers_.front().get();
    for (auto& w : workers_) {
        if (w->sessions.load(std::memory_order_relaxed) <
            best->sessions.load(std::memory_order_relaxed)) {
            best = w.get();
        }
    }
    return *best;
}

void WorkerPool::release() {
    for (auto& w : workers_) {
        w->guard.reset();
    }
}

void WorkerPool::cutOff() {
    for (auto& w : workers_) {
        w->io.stop();
    }
}

void WorkerPool::join() {
    for (auto& w : workers_) {
        // The joinable check lets join run again without effect, for example when it was called
        // before the destructor.
        if (w->thread.joinable()) {
            w->thread.join();
        }
    }
}

} // namespace moxe::monitor
