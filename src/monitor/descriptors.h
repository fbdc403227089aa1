#pragma once
// The process's limit of open descriptors, fitted to the connection limit: a host that runs
// out of descriptors before its own limit can neither accept nor refuse (the client waits for
// its whole timeout), so the limit is raised at start, or the connection limit lowered.
#include <cstddef>
#include <string>

namespace moxe::monitor {

struct DescriptorFit {
    std::size_t connections; // the connection limit that fits (at least 1)
    std::string warning;     // why it is lower than asked, or empty
};

// Raises the soft limit of open descriptors (up to the hard limit) so that `connections`
// fit with `reserve` descriptors to spare for everything else (database, log, listener).
DescriptorFit fitDescriptors(std::size_t connections, std::size_t reserve);

} // namespace moxe::monitor
