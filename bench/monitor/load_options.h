#pragma once
// What moxe-load is asked to do, and the request it sends.
#include "wire/field_buffer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace moxe::bench {

struct LoadOptions {
    int port = 0;
    std::string spawn; // a host program to start on a free port
    int hostThreads = 0;
    int hostPid = 0; // a running host whose memory to report
    int clients = 1;
    long calls = 100000;
    double seconds = 10;
    int warmup = 20; // calls per client before the measured ones
    std::string service = "ECHO";
    int rows = 100;         // ROWS
    std::string workDate;   // MOXET110P, MOXET250Q
    int serial = 0;         // MOXET110P, MOXET250Q
    std::string from, to;   // MOXET100P; empty: open
    bool reconnect = false; // a new connection for every call (library clients)
    bool loop = false;      // one event-loop thread driving every connection, raw frames
    bool floor = false;
    int idle = 0; // idle connections held open during the run
};

// The request of one call: the header every client writes, then the fields of the service.
struct Request {
    std::string function;
    wire::FieldBuffer fields;
};
// Throws std::invalid_argument when the options lack what the service needs.
Request makeRequest(const LoadOptions& o);

} // namespace moxe::bench
