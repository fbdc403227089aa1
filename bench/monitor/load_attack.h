#pragma once
// A memory attack held during a run: many connections that each send most of a huge frame
// and never finish it, as one hostile local process could.
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace moxe::bench {

class BigFrames {
public:
    // Starts sending at once, from its own thread: `count` connections to 127.0.0.1:port,
    // each announcing a frame of `frameBytes` and sending all of it but the last byte.
    BigFrames(int port, int count, std::size_t frameBytes);
    ~BigFrames();
    BigFrames(const BigFrames&) = delete;
    BigFrames& operator=(const BigFrames&) = delete;
    // Waits until every connection has sent its part or been cut off by the host.
    void wait();
    // Connections the host cut off before their part was sent.
    std::size_t cutOff() const noexcept { return cutOff_.load(); }
    std::size_t opened() const noexcept { return fds_.size(); }

private:
    void send(int port, int count, std::size_t frameBytes);

    std::vector<int> fds_;
    std::atomic<std::size_t> cutOff_{0};
    std::thread thread_;
};

// Peak resident memory of a process in bytes (VmHWM), -1 when unknown.
long peakResidentBytes(int pid);

} // namespace moxe::bench
