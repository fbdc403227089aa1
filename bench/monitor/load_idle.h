#pragma once
// Idle connections held open on a host while the load runs, as a crowd of desks would keep
// them between calls.
#include <cstddef>
#include <vector>

namespace moxe::bench {

class IdleConnections {
public:
    // Opens up to `count` connections to 127.0.0.1:port that never send a byte (first raising
    // this process's descriptor limit to fit them).
    IdleConnections(int port, int count);
    ~IdleConnections();
    IdleConnections(const IdleConnections&) = delete;
    IdleConnections& operator=(const IdleConnections&) = delete;
    std::size_t opened() const noexcept { return fds_.size(); }
    // How many the host has closed by now (its limit, its idle timeout).
    std::size_t closedByHost() const;

private:
    std::vector<int> fds_;
};

// Raises the soft limit of open descriptors to fit `count` more (up to the hard limit).
void fitDescriptors(std::size_t count);

} // namespace moxe::bench
