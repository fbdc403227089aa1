#pragma once
// A TCP listener on 127.0.0.1 for tests of clients: one that accepts, or one whose queue is
// full so that connects hang until their own time limit.
#include <vector>

namespace moxe::test {

class Listener {
public:
    // `fill`: backlog 0 and one connection queued, so the kernel drops further SYNs and a
    // connect waits unanswered.
    explicit Listener(bool fill = false);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    int port() const { return port_; }
    // Accepts one pending connection and reads from it until the peer closes; returns the
    // number of bytes received, or -1 when nobody connected within a second.
    int acceptAndDrain();

private:
    int fd_ = -1;
    int port_ = 0;
    int filler_ = -1;
};

} // namespace moxe::test
