/*
 * Connects to the first endpoint in a list that accepts, using connectTcp for each one. Each
 * endpoint gets an equal share of the time still left. A socket whose local and peer addresses
 * coincide is closed and counted as refused.
 */
#include "platform/tcp_failover.h"

#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace moxe::platform {

bool connectedToItself(int fd) noexcept {
    sockaddr_storage self{}, peer{};
    socklen_t selfLen = sizeof self, peerLen = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &selfLen) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0)
        return false;
    // The raw address bytes are compared, so both lengths must match first.
    return selfLen == peerLen && std::memcmp(&self, &peer, selfLen) == 0;
}

EndpointConnection connectFirst(const std::vector<Endpoint>& endpoints,
                                std::chrono::steady_clock::time_point deadline) noexcept {
    EndpointConnection result;
    // An empty list never enters the loop and reports UnknownHost.
    result.tcp.failure = ConnectFailure::UnknownHost;
    bool timedOut = false;
    for (std::size_t i = 0; i < endpoints.size(); ++i) {
        const auto now = std::chrono::steady_clock::now();
        const auto left =
            deadline > now ? deadline - now : std::chrono::steady_clock::duration::zero();
        // With 10 s left and two endpoints, the first gets 5 s. If it refuses after 1 s, the
        // second, now last, gets all 9 s that remain.
        const auto share = left / static_cast<long>(endpoints.size() - i);
        result.tcp = connectTcp(endpoints[i].host, endpoints[i].port, now + share);
        if (result.tcp.ok() && connectedToItself(result.tcp.fd)) {
            ::close(result.tcp.fd);
            result.tcp = {-1, ConnectFailure::Refused};
        }
        if (result.tcp.ok()) {
            result.endpoint = i;
            return result;
        }
        // TimedOut is remembered across endpoints, so a later refusal cannot hide an earlier
        // timeout.
        timedOut = timedOut || result.tcp.failure == ConnectFailure::TimedOut;
    }
    if (timedOut)
        result.tcp.failure = ConnectFailure::TimedOut;
    return result;
}

} // namespace moxe::platform
