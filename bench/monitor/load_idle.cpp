#include "load_idle.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace moxe::bench {

void fitDescriptors(std::size_t count) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return;
    }
    const rlim_t wanted = static_cast<rlim_t>(count) + 256;
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur =
            limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

IdleConnections::IdleConnections(int port, int count) {
    fitDescriptors(static_cast<std::size_t>(count));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            break;
        }
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            break;
        }
        fds_.push_back(fd);
    }
}

IdleConnections::~IdleConnections() {
    for (int fd : fds_) {
        ::close(fd);
    }
}

std::size_t IdleConnections::closedByHost() const {
    std::vector<pollfd> polls;
    for (int fd : fds_) {
        polls.push_back({fd, POLLIN | POLLRDHUP, 0});
    }
    ::poll(polls.data(), polls.size(), 0);
    std::size_t closed = 0;
    for (const auto& p : polls) {
        closed += (p.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)) != 0 ? 1 : 0;
    }
    return closed;
}

} // namespace moxe::bench
