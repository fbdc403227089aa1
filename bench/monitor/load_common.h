#pragma once
// Pieces shared by the load generator and the ping-pong floor: the request and reply bytes
// of an ECHO call, a spawned host, latency figures.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace moxe::bench {

// The ECHO request of the load generator: the five header fields.
std::string echoRequestFrame(std::uint32_t callId);
// The reply the host gives to it.
std::string echoReplyFrame(std::uint32_t callId);

// A host program started on a free loopback port in `root` (with --write-env).
struct SpawnedHost {
    pid_t pid = -1;
    int port = 0;
};
// `extra` follows the usual flags (e.g. the TLS files).
SpawnedHost spawnHost(const std::string& program, const std::string& root, int threads,
                      const std::vector<std::string>& extra = {});
void stopHost(SpawnedHost& host);
// Resident memory of a process in bytes.
long residentBytes(pid_t pid);

struct Figures {
    double callsPerSecond = 0;
    double p50us = 0;
    double p99us = 0;
};
// Sorts `latencies` (nanoseconds) and works out the figures for `seconds` of running.
Figures figures(std::vector<std::int64_t>& latencies, double seconds);

} // namespace moxe::bench
