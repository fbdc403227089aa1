/*
 * Makes sure the process may hold enough open descriptors for the requested connections plus a
 * reserve. It raises the soft RLIMIT_NOFILE toward `connections + reserve`, capped by the hard
 * limit. If that still falls short, it shrinks the connection count to what fits and explains why
 * in the warning.
 */
#include "monitor/descriptors.h"

#include <algorithm>
#include <sys/resource.h>

namespace moxe::monitor {

DescriptorFit fitDescriptors(std::size_t connections, std::size_t reserve) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        // When the limit cannot even be read, the requested count is kept and no warning is given.
        return {connections, {}};
    }
    const auto wanted = static_cast<rlim_t>(connections + reserve);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        rlimit raised = limit;
        raised.rlim_cur =
            limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) {
        return {connections, {}};
    }
    const std::size_t available = static_cast<std::size_t>(limit.rlim_cur);
    // The remainder after the reserve becomes the connection limit, never below 1: available 100
    // and reserve 16 give 84, while available 10 and reserve 16 give 1.
    const std::size_t fits = available > reserve + 1 ? available - reserve : 1;
    return {fits, "the descriptor limit is " + std::to_string(available) + ": Connections " +
                      std::to_string(connections) + " lowered to " + std::to_string(fits)};
}

} // namespace moxe::monitor
