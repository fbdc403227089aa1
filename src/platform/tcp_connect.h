#pragma once
// Opening a TCP connection that gives up at a deadline: the one connect of the monitor's client
// library and of the component's reachability check.
#include <chrono>
#include <string>

namespace moxe::platform {

enum class ConnectFailure {
    None,
    BadPort,     // outside 1..65535: nothing was tried
    UnknownHost, // the name or address does not resolve
    Refused,     // every address refused or could not be reached
    TimedOut,    // the deadline passed before an address answered
    System,      // no socket could be made
};

struct TcpConnection {
    // A connected stream socket in blocking mode, close-on-exec, with Nagle's delay off; the
    // caller owns it and closes it. -1 when the connect failed.
    int fd = -1;
    ConnectFailure failure = ConnectFailure::None;
    bool ok() const noexcept { return fd >= 0; }
};

// Connects to `host` (a name, or an IPv4 or IPv6 address) on `port`, trying each address of
// the host in turn until one accepts or `deadline` passes. A deadline already past still
// takes a connection that completes at once. Never throws. Name resolution itself is not
// bounded by the deadline (numeric addresses and the hosts file need no network).
[[nodiscard]] TcpConnection connectTcp(const std::string& host, int port,
                                       std::chrono::steady_clock::time_point deadline) noexcept;

} // namespace moxe::platform
