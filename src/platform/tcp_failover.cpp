#include "platform/tcp_failover.h"

namespace moxe::platform {

EndpointConnection connectFirst(const std::vector<Endpoint>& endpoints,
                                std::chrono::steady_clock::time_point deadline) noexcept {
    EndpointConnection result;
    result.tcp.failure = ConnectFailure::UnknownHost;
    bool timedOut = false;
    for (std::size_t i = 0; i < endpoints.size(); ++i) {
        const auto now = std::chrono::steady_clock::now();
        const auto left =
            deadline > now ? deadline - now : std::chrono::steady_clock::duration::zero();
        const auto share = left / static_cast<long>(endpoints.size() - i);
        result.tcp = connectTcp(endpoints[i].host, endpoints[i].port, now + share);
        if (result.tcp.ok()) {
            result.endpoint = i;
            return result;
        }
        timedOut = timedOut || result.tcp.failure == ConnectFailure::TimedOut;
    }
    if (timedOut)
        result.tcp.failure = ConnectFailure::TimedOut;
    return result;
}

} // namespace moxe::platform
