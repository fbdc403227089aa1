#include "monitor/session.h"

#include "monitor/plain_stream.h"
#include "monitor/session_impl.h"
#include "tmax/tmax.h"

namespace moxe::monitor {

template class Session<PlainStream>;

namespace detail {

namespace {

const char* errorName(std::int32_t e) {
    switch (e) {
    case TPENOENT:
        return "TPENOENT";
    case TPELIMIT:
        return "TPELIMIT";
    case TPEPROTO:
        return "TPEPROTO";
    case TPESYSTEM:
        return "TPESYSTEM";
    case TPETIME:
        return "TPETIME";
    default:
        return "ERROR";
    }
}

} // namespace

Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

void logCall(AccessLog& log, const std::string& peer, const std::string& cert,
             const wire::Request& request, const Outcome& outcome,
             std::chrono::microseconds elapsed) {
    CallRecord record;
    record.peer = peer;
    record.userId = outcome.userId;
    record.service = request.service;
    record.function = outcome.function;
    record.subject = outcome.subject;
    record.result = outcome.status == wire::ReplyStatus::Success ? "OK"
                    : outcome.status == wire::ReplyStatus::ServiceFailure
                        ? "FAIL"
                        : errorName(outcome.error);
    record.elapsed = elapsed;
    record.detail = outcome.detail;
    record.cert = cert;
    log.call(record);
}

} // namespace detail

} // namespace moxe::monitor
