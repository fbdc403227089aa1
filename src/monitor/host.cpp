/*
 * Puts the service host together behind Host's pimpl, which does little more than forward to Impl.
 * Impl builds its parts in declaration order: receive budget, session context, optional TLS
 * context, worker pool and a listener given the plain or TLS session factory. `start` opens the
 * listener, starts the workers, arms the signals and runs the control loop on its own thread.
 * `stop` moves onto that loop and gives calls under way until a deadline. `wait` joins the workers
 * and then the control thread.
 */
#include "monitor/host.h"

#include "monitor/listener.h"
#include "monitor/receive_buffer.h"
#include "monitor/session.h"
#include "monitor/tls_stream.h"
#include "monitor/worker_pool.h"

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>

#include <atomic>
#include <csignal>
#include <thread>

namespace moxe::monitor {

// The host's parts and its start and stop sequences. The control loop (its own thread) runs
// the listener, the signals and the stop deadline; calls never run there.
class Host::Impl {
public:
    // The initialisers depend on member order. `tls_` must exist before `listener_` takes `*tls_`,
    // and `control_` must exist before the listener, timer and signal set that use it.
    // `context_.ended` starts null because the Listener constructor fills it in.
    Impl(Config config, const ServiceTable& services, AccessLog& log)
        : config_(std::move(config)), services_(services), log_(log),
          budget_(config_.receiveBudgetBytes), context_{config_, services_, log_, budget_, nullptr},
          tls_(config_.tls() ? makeServerTlsContext(config_) : nullptr), workers_(log_),
          listener_(control_, context_, workers_, tls_ ? tlsSessions(*tls_) : plainSessions()),
          stopTimer_(control_), signals_(control_) {}

    void start();
    void stop();
    void wait();

    Config config_;
    const ServiceTable& services_;
    AccessLog& log_;
    ReceiveBudget budget_;
    SessionContext context_;
    std::unique_ptr<asio::ssl::context> tls_; // set when the host speaks TLS
    // A concurrency hint of 1 matches the single control thread that runs this loop.
    asio::io_context control_{1};
    WorkerPool workers_;
    Listener listener_;
    asio::steady_timer stopTimer_;
    asio::signal_set signals_;
    bool handleSignals_ = false;
    std::thread controlThread_;
    std::atomic<bool> stopAsked_{false};
};

void Host::Impl::start() {
    // The listener is opened before any worker starts, so an unusable address throws while no
    // thread is running yet.
    listener_.open(config_.listenAddress, config_.port);
    const unsigned count = config_.workerCount();
    workers_.start(count, services_.workerStateFactory());
    if (handleSignals_) {
        signals_.add(SIGINT);
        signals_.add(SIGTERM);
        signals_.async_wait([this](const asio::error_code& e, int signal) {
            if (!e) {
                log_.info("signal " + std::to_string(signal) + ": stopping");
                stop();
            }
        });
    }
    log_.info("listening on " + listener_.address() + ":" + std::to_string(listener_.port()) +
              " with " + std::to_string(count) + " workers" + (tls_ ? ", TLS" : ""));
    listener_.startAccepting();
    // An exception escaping a handler is logged and the loop is run again. The thread ends only
    // when `run` returns normally, that is, once the loop has no work left.
    controlThread_ = std::thread([this] {
        for (;;) {
            try {
                control_.run();
                break;
            } catch (const std::exception& e) {
                log_.warn(std::string("listener: ") + e.what());
            }
        }
    });
}

void Host::Impl::stop() {
    // The exchange makes `stop` take effect once, even when a signal and a caller arrive together
    // from different threads.
    if (stopAsked_.exchange(true)) {
        return;
    }
    // The work is posted because `Listener::stop` and the timer may only be touched on the control
    // loop.
    asio::post(control_, [this] {
        asio::error_code ignored;
        signals_.cancel(ignored);
        // When the last connection ends, the deadline timer is cancelled so the control loop can
        // run out of work and the control thread can end.
        const std::size_t open = listener_.stop([this] { stopTimer_.cancel(); });
        if (open != 0) {
            // Calls under way get their time; a connection that outlasts it is cut off.
            stopTimer_.expires_after(config_.callTimeout + std::chrono::seconds(1));
            stopTimer_.async_wait([this](const asio::error_code& e) {
                if (!e) {
                    log_.warn("calls still under way at the stop deadline: cut off");
                    workers_.cutOff();
                }
            });
        }
        workers_.release();
    });
}

void Host::Impl::wait() {
    // The workers are joined before the control thread.
    workers_.join();
    if (controlThread_.joinable()) {
        controlThread_.join();
    }
}

Host::Host(Config config, const ServiceTable& services, AccessLog& log)
    : impl_(std::make_unique<Impl>(std::move(config), services, log)) {}

// Exceptions are swallowed because a destructor must not throw.
Host::~Host() {
    try {
        stop();
        wait();
    } catch (...) {
    }
}

void Host::start() {
    impl_->start();
}

void Host::stopOnSignals(bool enable) {
    // This must be set before `start`, which is the only place the flag is read.
    impl_->handleSignals_ = enable;
}

std::string Host::address() const {
    return impl_->listener_.address();
}

int Host::port() const {
    return impl_->listener_.port();
}

void Host::stop() {
    // Before `start` there is no control loop, so a stop has nothing to act on.
    if (impl_->controlThread_.joinable()) {
        impl_->stop();
    }
}

void Host::wait() {
    impl_->wait();
}

std::size_t Host::connections() const {
    return impl_->listener_.connections();
}

} // namespace moxe::monitor
