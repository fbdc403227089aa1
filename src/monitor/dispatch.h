#pragma once
// One call from decoded request to reply: the service lookup, the request header check, the
// operator check and the service itself. No network here, so it is tested on its own.
#include "monitor/service.h"
#include "wire/frame.h"

#include <memory>
#include <string>

namespace moxe::monitor {

struct Outcome {
    wire::ReplyStatus status = wire::ReplyStatus::Success;
    std::int32_t error = 0;
    wire::FieldBuffer reply;
    std::string userId;   // for the access log; empty when the header had none
    std::string function; // INF001 as received, for the access log
    std::string subject;  // what the call read, as its service noted it (CallContext)
    std::string detail;   // why a call failed, for the log (UTF-8 or ASCII)
};

// The worker running the call.
struct Worker {
    std::size_t index = 0;
    std::shared_ptr<void> state;
};

// Runs `request` and fills `out`. A reply larger than `maxReplyBytes` becomes a service
// failure with an empty reply buffer and INF012. Never throws.
void dispatch(const ServiceTable& services, wire::Request& request, const Worker& worker,
              std::size_t maxReplyBytes, Outcome& out) noexcept;

} // namespace moxe::monitor
