#include "txclient/standard_call.h"

#include "platform/dialogs.h"
#include "txclient/messages.h"
#include "txclient/operator_identity.h"

#include <exception>

namespace moxe::txclient {
namespace {

// From the environment to the reply: the monitor reachable, a session, a buffer that passed
// the start check, the request header and body, the call. Every failure returns straight
// away for the closing steps.
CallOutcome runSteps(TTMAX& tmax, const ServiceAction& action) {
    tmax.SetFileName(std::string(kEnvironmentFile));
    tmax.SetServer(std::string(kEnvironmentLabel)); // an unknown label shows its own box

    if (!tmax.CheckServer()) {
        platform::showMessage(messages::serverUnreachable(tmax.Server()));
        return CallOutcome::ServerNotFound;
    }
    tmax.Reconnect();
    tmax.Connect(); // a second try when Reconnect failed; nothing when it succeeded
    if (!tmax.Active()) {
        platform::showMessage(messages::notConnected());
        return CallOutcome::NotConnected;
    }
    tmax.AllocBuffer(kRequestBufferSize);
    if (!tmax.HasBuffer()) {
        platform::showMessage(messages::allocFailed());
        return CallOutcome::NoBuffer;
    }
    tmax.ResetBuffer();
    if (!tmax.CheckStart()) {
        platform::showMessage(messages::startFailed());
        return CallOutcome::StartFailed;
    }
    tmax.ResetBuffer();

    if (action.gather)
        action.gather();

    const OperatorIdentity& op = action.identity ? *action.identity : operatorIdentity();
    if (tmax.PutString("INF002", op.userId) < 0 || tmax.PutString("INF002", op.displayName) < 0 ||
        tmax.PutString("INF002", op.orgCode) < 0 || tmax.PutString("INF003", action.service) < 0 ||
        tmax.PutString("INF001", action.function) < 0)
        return CallOutcome::PutRefused;
    if (action.putBody && !action.putBody(tmax))
        return CallOutcome::PutRefused;

    if (!tmax.Call(action.service)) {
        if (!tmax.LinkFailure().empty()) {
            // The monitor was reached but the secure link refused: to the operator this is the
            // host that cannot be found, with the cause on a line of its own.
            platform::showMessage(messages::serverUnreachable(tmax.Server()) + "\r\r" +
                                  tmax.LinkFailure());
            return CallOutcome::ServerNotFound;
        }
        if (action.onFailure)
            action.onFailure(tmax);
        return CallOutcome::CallFailed;
    }
    if (action.onSuccess)
        action.onSuccess(tmax);
    return CallOutcome::Success;
}

// The closing steps: empty and free the buffer, end the session, disconnect. Each step runs
// even when an earlier one throws (only an event handler can), so nothing of the action
// outlives it; the first such error is passed on afterwards.
void closeAction(TTMAX& tmax) {
    std::exception_ptr first;
    auto step = [&](void (TTMAX::*op)()) {
        try {
            (tmax.*op)();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    };
    step(&TTMAX::ResetBuffer);
    step(&TTMAX::FreeBuffer);
    step(&TTMAX::EndSession);
    step(&TTMAX::Disconnect);
    if (first)
        std::rethrow_exception(first);
}

} // namespace

std::string_view outcomeName(CallOutcome outcome) {
    switch (outcome) {
    case CallOutcome::Success:
        return "success";
    case CallOutcome::ServerNotFound:
        return "server not found";
    case CallOutcome::NotConnected:
        return "not connected";
    case CallOutcome::NoBuffer:
        return "no buffer";
    case CallOutcome::StartFailed:
        return "start failed";
    case CallOutcome::PutRefused:
        return "put refused";
    case CallOutcome::CallFailed:
        return "call failed";
    }
    return "unknown";
}

CallOutcome runStandardCall(TTMAX& tmax, const ServiceAction& action) {
    CallOutcome outcome;
    try {
        outcome = runSteps(tmax, action);
    } catch (...) {
        // The action's own code failed part-way (e.g. a value that is no number): close
        // first, then let the error reach the caller's general error report.
        try {
            closeAction(tmax);
        } catch (...) {
            // The original error is the one worth reporting.
        }
        throw;
    }
    closeAction(tmax);
    return outcome;
}

} // namespace moxe::txclient
