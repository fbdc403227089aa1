#pragma once
// The service host: a listener (listener.h), a pool of worker threads (worker_pool.h) and one
// session per connection (session.h) that reads request frames, runs the services and writes
// the replies. A connection may carry many calls, one after the other. Limits: the number of
// connections (at the limit the longest-idle one makes room; with none idle the newcomer is
// refused with TPELIMIT), the frame size (checked from the header, before the body is read),
// the bytes of all frames being received at once, the idle time between calls, the time a
// frame may take to arrive and the time its reply may take to leave.
#include "monitor/access_log.h"
#include "monitor/config.h"
#include "monitor/service.h"

#include <memory>
#include <string>

namespace moxe::monitor {

class Host {
public:
    // `services` and `log` must outlive the host.
    Host(Config config, const ServiceTable& services, AccessLog& log);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Listens and starts the workers, each making its state before it takes a call. Throws
    // std::runtime_error when the address cannot be used or a worker's state cannot be made
    // (nothing keeps running then).
    void start();
    // With `enable`, SIGINT and SIGTERM stop the host cleanly (call before start).
    void stopOnSignals(bool enable);
    // The address and port listened on (valid after start).
    std::string address() const;
    int port() const;
    // Asks for a clean stop: no new connections, idle connections closed, calls under way
    // finished and answered. Returns at once; any thread.
    void stop();
    // Waits until the workers have ended (after stop, or a signal).
    void wait();
    // Open connections at this moment.
    std::size_t connections() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace moxe::monitor
