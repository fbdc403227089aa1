/*
 * Instantiates the session for plain TCP and defines the helpers that session_impl.h calls and
 * that need no stream type: the per-thread scratch and the access-log line of one call.
 */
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

// Because it is thread_local, each worker thread reuses its own request and outcome, so a
// reference to it must not be passed to another thread.
Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

void logCall(AccessLog& log, const std::string& subject, const wire::Request& request,
             const Outcome& outcome, std::chrono::microseconds elapsed) {
    // A service failure logs FAIL; any other non-success logs the name of the error code, or
    // "ERROR" when the code is not listed.
    const char* status = outcome.status == wire::ReplyStatus::Success ? "OK"
                         : outcome.status == wire::ReplyStatus::ServiceFailure
                             ? "FAIL"
                             : errorName(outcome.error);
    log.call(outcome.userId, request.service, status, elapsed, outcome.detail, subject);
}

} // namespace detail

} // namespace moxe::monitor
