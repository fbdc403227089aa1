#pragma once
// A client that speaks the host's protocol by hand, for tests that send what no well-behaved
// client would: raw bytes, half frames, floods of connections.
#include "wire/frame.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace moxe::test {

class Raw {
public:
    // Connects to the loopback port. `receiveBuffer`: a small receive window (set before
    // connecting), for a client that reads slowly. Throws std::runtime_error.
    explicit Raw(int port, int receiveBuffer = 0);
    ~Raw() { close(); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;
    void close();
    // Sends all of `bytes`, waiting at most 5 s; false when the host closed or took too long.
    bool send(std::string_view bytes);
    // Reads n bytes; false on end of stream or timeout.
    bool read(std::string& out, std::size_t n, std::chrono::milliseconds timeout);
    // The next reply frame, or nothing.
    std::optional<wire::Reply> reply(std::uint32_t* callId = nullptr,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // True when the host closes the connection within `timeout`.
    bool closedWithin(std::chrono::milliseconds timeout);

private:
    int fd_ = -1;
};

// The request header every client writes (operator 7059 / 가나다 / DELM, function S01).
wire::FieldBuffer headerFor(const std::string& service);
std::string frame(const std::string& service, const wire::FieldBuffer& fields,
                  std::uint32_t callId = 1);
std::string frame(const std::string& service);
// One ECHO call on a new connection answered within `timeout`.
bool echoWorks(int port, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The resident and the peak resident memory of a process, KiB (-1 when unknown).
long residentKiB(pid_t pid);
long peakResidentKiB(pid_t pid);

} // namespace moxe::test
