#pragma once
// Reaching a service through an ordered list of addresses (a host and its backup), all within
// one connect budget: the failover of the monitor's client library and of the component's
// reachability check. Only connecting fails over; nothing is ever sent twice.
#include "platform/tcp_connect.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace moxe::platform {

struct Endpoint {
    std::string host;
    int port = 0;
    bool operator==(const Endpoint&) const = default;
};

struct EndpointConnection {
    TcpConnection tcp;
    std::size_t endpoint = 0; // the index of the endpoint that accepted
};

// Tries `endpoints` in order until one accepts, all before `deadline`. Each gets an equal
// share of the time left for it and those after it (the first of two gets half the budget),
// so a host that never answers leaves its backup time to answer; one that refuses at once
// hands its unused share on. A socket that met itself (a loopback connect to a free port in
// the ephemeral range) counts as refused. The failure reported is TimedOut when any endpoint
// ran out of time, else that of the last endpoint. Never throws.
[[nodiscard]] EndpointConnection
connectFirst(const std::vector<Endpoint>& endpoints,
             std::chrono::steady_clock::time_point deadline) noexcept;

// True when the two ends of connected socket `fd` are one address: a connect to a loopback
// port in the ephemeral range where nothing listens can be given that very port as its own
// source and meet itself (TCP simultaneous open), and would then read its own request as the
// reply. Such a connection is no host.
bool connectedToItself(int fd) noexcept;

} // namespace moxe::platform
