// The standard call sequence against a real test host on a loopback port, with environment
// files written into a temporary root.
#include "support/child_process.h"
#include "support/recording_dialogs.h"
#include "support/temp_root.h"
#include "text/cp949.h"
#include "tmax/internal.h"
#include "txclient/operator_identity.h"
#include "txclient/standard_call.h"
#include "txclient/ttmax.h"
#include "txclient_support.h"
#include "wire/field_buffer.h"

#include <gtest/gtest.h>

#include <stdexcept>

using moxe::platform::MsgIcon;
using moxe::test::RecordingDialogs;
using moxe::test::TempRoot;
using moxe::txclient::CallOutcome;
using moxe::txclient::runStandardCall;
using moxe::txclient::ServiceAction;
using moxe::txclient::TTMAX;
namespace test = moxe::test;
namespace text = moxe::text;

namespace {

// Held as CP949 bytes because the recorded dialog text is compared in that encoding. The expected
// messages are "[" + label + this tail, so a box that goes from "[" straight into this tail named
// no label at all.
const std::string kNotFoundTail = text::cp949("] TMAX Server를 찾을수 없습니다.");

// The names and values of a buffer's fields in put order, e.g. "INF002=7059".
std::vector<std::string> fieldsInPutOrder(TTMAX& tmax) {
    std::vector<std::string> out;
    // Without a buffer behind tmax.Buffer() the list is empty, and a test then sees a reply with
    // no fields.
    auto* buffer = moxe::tmax::findBuffer(tmax.Buffer());
    if (!buffer)
        return out;
    for (const auto& e : buffer->fields.entries()) {
        std::string name = moxe::wire::fieldName(e.id);
        // Each entry is read at its own occurrence, so a name put three times (INF002 in the
        // header) gives three lines, each with its own value. Integers come back as text, e.g.
        // INT002=3.
        out.push_back(name + "=" + tmax.GetString(name, static_cast<int32_t>(e.occurrence)));
    }
    return out;
}

// Each test gets its own host process, on a port the system picks, and an environment file naming
// that port. No two tests share a session or a listener, and tmax is a fresh component whose
// closed state every test checks at the end.
class StandardCall : public ::testing::Test {
protected:
    void SetUp() override {
        // The title and the operator identity are set before any call. The title is the caption of
        // the not-found box, and every call's header is built after this point.
        moxe::platform::setApplicationTitle(text::cp949("조회관리(MOXET250Q)"));
        moxe::txclient::assignOperatorIdentity();
        host = std::make_unique<test::ChildProcess>(
            MOXE_TESTHOST, std::vector<std::string>{"--port", "0", "--threads", "1"});
        auto line = host->readLine(std::chrono::seconds(20));
        ASSERT_TRUE(line && line->rfind("listening on ", 0) == 0) << line.value_or("no output");
        port = std::stoi(line->substr(line->rfind(':') + 1));
        // Uses environmentFor's default connect timeout of one second.
        test::writeEnvironment(test::environmentFor("DELM_MOXEPRJ", port));
    }

    // An ECHO action with a two-field body whose reply lands in `reply`.
    ServiceAction echo(std::vector<std::string>* reply = nullptr) {
        // Service ECHO with S01 as the second field. The handlers start empty and tests fill them
        // in.
        ServiceAction a{"ECHO", "S01", {}, {}, {}, {}};
        a.putBody = [](TTMAX& t) {
            // && stops at the first refusal, so a negative return for STR001 leaves INT002 unput
            // and the action reports a refused put.
            return t.PutString("STR001", "20240105") >= 0 && t.PutInteger("INT002", 3) >= 0;
        };
        // With no reply vector the success handler does nothing, which tests that only count
        // events or sessions rely on.
        a.onSuccess = [this, reply](TTMAX& t) {
            if (reply)
                *reply = fieldsInPutOrder(t);
        };
        return a;
    }

    // After every outcome: no buffer, not Active, no session left with the host.
    void expectClosed() {
        // establishedConnectionsTo counts only sockets whose remote port is the host's, so zero
        // means the client end of every session was closed.
        EXPECT_FALSE(tmax.HasBuffer());
        EXPECT_FALSE(tmax.Active());
        EXPECT_EQ(test::establishedConnectionsTo(port), 0);
    }

    // Members are destroyed in reverse order: tmax first, then the host process, the dialog
    // recorder and, last, the temporary root.
    TempRoot root{false};
    RecordingDialogs dialogs;
    std::unique_ptr<test::ChildProcess> host;
    int port = 0;
    TTMAX tmax;
};

} // namespace

TEST_F(StandardCall, RequestFieldsReachTheServiceHeaderFirst) {
    std::vector<std::string> reply;
    // The echo host returns the request's fields. The expected order shows the header (three
    // INF002 occurrences, then INF003 with the service and INF001 with S01) was put before the
    // body's STR001 and INT002.
    EXPECT_EQ(runStandardCall(tmax, echo(&reply)), CallOutcome::Success);
    EXPECT_EQ(reply, (std::vector<std::string>{"INF002=7059", "INF002=" + text::cp949("가나다"),
                                               "INF002=DELM", "INF003=ECHO", "INF001=S01",
                                               "STR001=20240105", "INT002=3"}));
    // A successful call shows no box.
    EXPECT_TRUE(dialogs.boxes.empty());
    expectClosed();
}

TEST_F(StandardCall, EventsOfOneWholeAction) {
    std::vector<std::string> log;
    test::recordEvents(tmax, log);
    ServiceAction action = echo();
    // The value stays -1 if onSuccess never runs, so a skipped handler cannot pass for the
    // expected 1.
    int sessionsDuringReply = -1;
    action.onSuccess = [&](TTMAX&) {
        sessionsDuringReply = test::establishedConnectionsTo(port);
    };
    ASSERT_EQ(runStandardCall(tmax, action), CallOutcome::Success);
    EXPECT_EQ(sessionsDuringReply, 1); // the call opened a session; the closing steps end it
    EXPECT_EQ(test::establishedConnectionsTo(port), 0);
    const std::string p = std::to_string(port);
    // The log is the whole action in order: open, allocate a 1024-byte buffer, call, free, close.
    // The empty brackets in OnAfterCall are the empty message of a successful call.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "OnConnect DELM_MOXEPRJ 127.0.0.1 " + p, // Reconnect; Connect adds none
                       "OnAllocBuffer buffer 1024",
                       "OnBeforCall DELM_MOXEPRJ ECHO",
                       "OnAfterCall DELM_MOXEPRJ ECHO []",
                       "OnFreeBuffer buffer 1024",
                       "OnDisconnect DELM_MOXEPRJ 127.0.0.1 " + p,
                   }));
}

// Each case runs on a fresh component with its own environment file and checks the outcome, the
// boxes and whether a screen handler ran. It then rewrites a good file and runs ECHO again on the
// same component, to show the failure left it reusable.
TEST_F(StandardCall, FailurePathsShowTheirMessageAndCloseEverything) {
    struct Case {
        const char* what;
        std::string env; // "" leaves no environment file at all
        std::function<void(ServiceAction&)> change;
        CallOutcome outcome;
        std::vector<std::string> boxes; // caption|text, CP949
    };
    // The screen's title is the caption of the box that every not-found case shows last.
    const std::string title = moxe::platform::applicationTitle();
    // The good environment; cases that test extra keys append them to it.
    const std::string here = test::environmentFor("DELM_MOXEPRJ", port);
    // Only a missing file or a missing label adds the English Error box before the titled one, and
    // its parentheses name the file looked up, empty when there is none. A missing port key, or a
    // free port with no host, shows the titled box alone with the label filled in. A lower-case
    // section name still matches. An oversized header or body field is refused before any call, so
    // no handler runs.
    std::vector<Case> cases = {
        {"environment file missing",
         "",
         nullptr,
         CallOutcome::ServerNotFound,
         {"Error|[DELM_MOXEPRJ] TMAX Server not found.\r\r()", title + "|[" + kNotFoundTail}},
        {"label in lower case in the file",
         "[delm_moxeprj]\r\nTMAX_HOST_ADDR=127.0.0.1\r\nTMAX_HOST_PORT=" + std::to_string(port) +
             "\r\n",
         nullptr,
         CallOutcome::Success,
         {}},
        {"label missing from the file",
         "[OTHER]\r\n",
         nullptr,
         CallOutcome::ServerNotFound,
         {"Error|[DELM_MOXEPRJ] TMAX Server not found.\r\r(C:\\WINDOWS\\system32\\tmax.env)",
          title + "|[" + kNotFoundTail}},
        {"port key missing",
         "[DELM_MOXEPRJ]\r\nTMAX_HOST_ADDR=127.0.0.1\r\n",
         nullptr,
         CallOutcome::ServerNotFound,
         {title + "|[DELM_MOXEPRJ" + kNotFoundTail}},
        {"host down",
         test::environmentFor("DELM_MOXEPRJ", test::freePort()),
         nullptr,
         CallOutcome::ServerNotFound,
         {title + "|[DELM_MOXEPRJ" + kNotFoundTail}},
        // The library takes the default for a timeout it cannot read, as the component does,
        // instead of refusing the label after the component's check passed.
        {"timeouts that are no numbers",
         here + "TMAX_CONNECT_TIMEOUT=soon\r\nTMAX_BLOCK_TIMEOUT=never\r\n",
         nullptr,
         CallOutcome::Success,
         {}},
        {"body put refused",
         here,
         [](ServiceAction& a) {
             // The 2000-byte value is expected to be refused, and && then skips STR002.
             a.putBody = [](TTMAX& t) {
                 return t.PutString("STR001", std::string(2000, 'x')) >= 0 &&
                        t.PutString("STR002", "never") >= 0;
             };
         },
         CallOutcome::PutRefused,
         {}},
        {"header put refused",
         here,
         [](ServiceAction& a) { a.service = std::string(1100, 'S'); },
         CallOutcome::PutRefused,
         {}},
        {"call fails",
         here,
         [](ServiceAction& a) { a.service = "FAIL"; },
         CallOutcome::CallFailed,
         {}},
        {"unknown service",
         here,
         [](ServiceAction& a) { a.service = "NOSUCH"; },
         CallOutcome::CallFailed,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing first lets a case with an empty env leave no file at all; remove on an absent
        // file just returns false.
        std::filesystem::remove(test::environmentFilePath());
        if (!c.env.empty())
            test::writeEnvironment(c.env);
        // A new component per case, so nothing from the previous case's second run carries in.
        TTMAX t;
        ServiceAction action = echo();
        bool called = false;
        // Both handlers set the same flag, because the final check only asks whether either ran.
        // That should hold for Success and CallFailed, and never for a refused put or a server not
        // found.
        action.onSuccess = [&](TTMAX&) {
            called = true;
        };
        action.onFailure = [&](TTMAX&) {
            called = true;
        };
        if (c.change)
            c.change(action);
        // Cleared before the run so the comparison sees only this case's boxes.
        dialogs.clear();
        EXPECT_EQ(runStandardCall(t, action), c.outcome);
        std::vector<std::string> shown;
        for (const auto& b : dialogs.boxes) {
            shown.push_back(b.caption + "|" + b.text);
            // A box captioned Error carries the error icon; the titled box carries none.
            EXPECT_EQ(b.icon, b.caption == "Error" ? MsgIcon::Error : MsgIcon::None);
        }
        EXPECT_EQ(shown, c.boxes);
        EXPECT_EQ(called,
                  c.outcome == CallOutcome::Success || c.outcome == CallOutcome::CallFailed);
        EXPECT_FALSE(t.HasBuffer());
        EXPECT_FALSE(t.Active());
        // Even after a failure, no client connection to the good host stays open.
        EXPECT_EQ(test::establishedConnectionsTo(port), 0);
        // The next action starts from the same state and goes through.
        test::writeEnvironment(test::environmentFor("DELM_MOXEPRJ", port));
        dialogs.clear();
        // The same component t, now with a good file, must connect and succeed without any box.
        EXPECT_EQ(runStandardCall(t, echo()), CallOutcome::Success);
        EXPECT_TRUE(dialogs.boxes.empty());
        EXPECT_FALSE(t.HasBuffer());
        EXPECT_FALSE(t.Active());
    }
}

TEST_F(StandardCall, FailedCallHandsTheReplyToTheScreen) {
    std::string error;
    std::string partial;
    // FAIL makes the host report a failed service whose reply still carries fields. onFailure
    // reads them while the reply is held, before the closing steps free it.
    ServiceAction a{"FAIL", "S01", {}, {}, {}, {}};
    a.onSuccess = [](TTMAX&) {
        // Reaching the success handler fails the test at once.
        FAIL() << "a failed call is no success";
    };
    a.onFailure = [&](TTMAX& t) {
        error = t.GetString("INF012", 0);
        partial = t.GetString("STR101", 0);
    };
    EXPECT_EQ(runStandardCall(tmax, a), CallOutcome::CallFailed);
    EXPECT_EQ(error, text::cp949("테스트 실패"));
    EXPECT_EQ(partial, "partial");
    // A failed call leaves its message on the component for the screen to show.
    EXPECT_FALSE(tmax.LastMessage().empty());
    expectClosed();
}

TEST_F(StandardCall, HostDownWaitsForTheTimeoutOnly) {
    test::Listener busy(/*fill=*/true);
    // The file points at this listener with a connect timeout of one second, and the call is
    // expected to end as not found.
    test::writeEnvironment(test::environmentFor("DELM_MOXEPRJ", busy.port(), 1));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(runStandardCall(tmax, echo()), CallOutcome::ServerNotFound);
    // The 900 ms floor shows the call waited out about the one-second timeout instead of failing
    // at once.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    // Exactly one box, the titled one with the label; the English Error box belongs only to a
    // missing file or label.
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "[DELM_MOXEPRJ" + kNotFoundTail);
    expectClosed();
}

// Each case throws from a different screen callback. The exception must leave runStandardCall
// unchanged, with the buffer freed and the session closed first, and the component must then run a
// clean call.
TEST_F(StandardCall, ScreenCodeThatThrowsStillGetsTheClosingSteps) {
    struct Case {
        const char* what;
        std::function<void(ServiceAction&)> change;
    } cases[] = {
        {"while gathering",
         [](ServiceAction& a) {
             a.gather = [] {
                 throw std::invalid_argument("'2024x' is not a valid integer value");
             };
         }},
        {"while putting the body",
         [](ServiceAction& a) {
             a.putBody = [](TTMAX& t) -> bool {
                 // This put succeeds before the throw, so a field is left in the buffer; the
                 // seven-field reply later shows it did not survive.
                 EXPECT_EQ(t.PutString("STR001", "x"), 0);
                 throw std::invalid_argument("'' is not a valid integer value");
             };
         }},
        {"while reading the reply",
         [](ServiceAction& a) {
             a.onSuccess = [](TTMAX&) {
                 throw std::invalid_argument("bad reply");
             };
         }},
        {"while handling a failure",
         [](ServiceAction& a) {
             a.service = "FAIL";
             a.onFailure = [](TTMAX&) {
                 throw std::invalid_argument("bad failure");
             };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> log;
        // Re-attached on each pass so the handlers write into this pass's log.
        test::recordEvents(tmax, log);
        ServiceAction a = echo();
        c.change(a);
        EXPECT_THROW(runStandardCall(tmax, a), std::invalid_argument);
        ASSERT_GE(log.size(), 2u);
        // The last two events are the closing steps in order: free the buffer, then disconnect.
        EXPECT_EQ(log[log.size() - 2], "OnFreeBuffer buffer 1024");
        EXPECT_EQ(log.back().rfind("OnDisconnect", 0), 0u);
        expectClosed();
        std::vector<std::string> reply;
        EXPECT_EQ(runStandardCall(tmax, echo(&reply)), CallOutcome::Success);
        EXPECT_EQ(reply.size(), 7u); // nothing of the broken action is left in the buffer
    }
    // No case shows a box: a thrown exception goes to the caller instead of onto the screen.
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(StandardCall, AHandlerThatThrowsInTheClosingStepsDoesNotKeepTheSession) {
    // Throwing from OnFreeBuffer interrupts the closing steps themselves. The session must still
    // end, leaving the component inactive and no connection to the host.
    tmax.OnFreeBuffer = [](TTMAX&, char*, int32_t) {
        throw std::runtime_error("handler");
    };
    EXPECT_THROW(runStandardCall(tmax, echo()), std::runtime_error);
    EXPECT_FALSE(tmax.Active());
    EXPECT_EQ(test::establishedConnectionsTo(port), 0);
}

TEST_F(StandardCall, CallIsMadeWithoutABufferAndTheReplyIsHeld) {
    // The opening steps done by hand: name the environment file and the label, then connect
    // without allocating a buffer.
    tmax.SetFileName(std::string(moxe::txclient::kEnvironmentFile));
    tmax.SetServer("DELM_MOXEPRJ");
    tmax.Connect();
    ASSERT_TRUE(tmax.Active());
    ASSERT_FALSE(tmax.HasBuffer());
    std::vector<std::string> log;
    // Attached after Connect, so the log holds only the two call events.
    test::recordEvents(tmax, log);
    // An empty request has no header: the host refuses it as a service failure, and its
    // reply buffer becomes the component's buffer.
    EXPECT_FALSE(tmax.Call("ECHO"));
    EXPECT_TRUE(tmax.HasBuffer());
    EXPECT_FALSE(tmax.GetString("INF012", 0).empty());
    EXPECT_GT(tmax.ReplyLength(), 0);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "OnBeforCall DELM_MOXEPRJ ECHO");
    // OnAfterCall receives the same message that LastMessage holds after the failed call.
    EXPECT_EQ(log[1], "OnAfterCall DELM_MOXEPRJ ECHO [" + tmax.LastMessage() + "]");
    // Closed by hand in the same order as the standard steps: reset, free, then disconnect.
    tmax.ResetBuffer();
    tmax.FreeBuffer();
    tmax.Disconnect();
    expectClosed();
}

TEST_F(StandardCall, SuccessfulCallClearsTheLastMessage) {
    // One component for both calls, so the second shows that a success clears the message the
    // failure left.
    ASSERT_EQ(runStandardCall(tmax, ServiceAction{"FAIL", "S01", {}, {}, {}, {}}),
              CallOutcome::CallFailed);
    EXPECT_FALSE(tmax.LastMessage().empty());
    ASSERT_EQ(runStandardCall(tmax, echo()), CallOutcome::Success);
    EXPECT_EQ(tmax.LastMessage(), "");
    // ReplyLength still reports the reply's size after the closing steps have freed the buffer.
    EXPECT_GT(tmax.ReplyLength(), 0);
}
