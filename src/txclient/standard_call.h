#pragma once
// The standard call sequence: the one recipe with which every screen action (and every
// command of moxe-stat) calls a service of the monitor on its TTMAX component. It points the
// component at the environment file and label, checks that the monitor can be reached,
// prepares an empty request buffer, puts the request header and the action's body, calls the
// service, hands the reply to the action, and closes everything again after every outcome.
// Nothing here knows of windows; the failure messages go through the dialog service.
#include "txclient/ttmax.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace moxe::txclient {

// The monitor's environment file (a Windows path, mapped under the system root) and label.
inline constexpr std::string_view kEnvironmentFile = "C:\\WINDOWS\\system32\\tmax.env";
inline constexpr std::string_view kEnvironmentLabel = "DELM_MOXEPRJ";
inline constexpr std::int32_t kRequestBufferSize = 1024;

// What one action contributes to the recipe. Texts are CP949.
struct ServiceAction {
    // The program ID sent in INF003, which is also the name of the service called.
    std::string service;
    // The function code sent in INF001.
    std::string function;
    // Gathers the body's values from the screen before the header is put; optional.
    std::function<void()> gather;
    // Puts the body fields after the header, in the service's order; returns false as soon as
    // a put gives a negative result. Optional (no body).
    std::function<bool(TTMAX&)> putBody;
    // Reads the reply after a successful call; optional.
    std::function<void(TTMAX&)> onSuccess;
    // Handles a failed call (the reply buffer, with INF012, is still held); optional: most
    // actions show nothing.
    std::function<void(TTMAX&)> onFailure;
};

// Where the recipe ended.
enum class CallOutcome {
    Success,        // the service answered and onSuccess ran
    ServerNotFound, // the host did not accept a TCP connection, or no host or port is known,
                    // or the secure link to it failed (the call was never delivered)
    NotConnected,   // the library did not read the environment
    NoBuffer,       // no request buffer could be allocated
    StartFailed,    // no "TPSTART" buffer
    PutRefused,     // a header or body put was refused (nothing shown)
    CallFailed,     // the call reached the monitor and failed; onFailure ran
};

// A short English name of the outcome, for logs and tool output.
std::string_view outcomeName(CallOutcome outcome);

// Runs the recipe for `action` on `tmax`, showing the recipe's messages (plain boxes with the
// application title) at the step that fails. After every outcome, and also when the action's
// own code throws, the closing steps run: ResetBuffer, FreeBuffer, EndSession, Disconnect;
// so the component holds no buffer, is not Active and has no session. An exception from the
// action's code (or an event handler) propagates after the closing steps.
CallOutcome runStandardCall(TTMAX& tmax, const ServiceAction& action);

} // namespace moxe::txclient
