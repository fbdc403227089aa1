// The component's buffer, put and get operations and its Connect/Disconnect bookkeeping, on
// the real client library but without a monitor.
#include "support/recording_dialogs.h"
#include "support/temp_root.h"
#include "tmax/internal.h"
#include "tmax/tmax.h"
#include "txclient/standard_call.h"
#include "txclient/ttmax.h"
#include "txclient_support.h"

#include <gtest/gtest.h>

using moxe::test::RecordingDialogs;
using moxe::test::TempRoot;
using moxe::txclient::TTMAX;
namespace test = moxe::test;

namespace {

// The environment file path the component is pointed at; each test writes its settings there
// through test::writeEnvironment before calling SetFileName with it.
const std::string kEnv(moxe::txclient::kEnvironmentFile);

// Members are destroyed in reverse order, so tmax goes first, while the recording dialogs and the
// temporary root it may use still exist.
class Buffer : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp skips the test body, so no test here runs against a missing buffer;
    // every test starts from a 1024-byte budget.
    void SetUp() override { ASSERT_TRUE(tmax.AllocBuffer(1024)); }
    TempRoot root{false};
    RecordingDialogs dialogs;
    TTMAX tmax;
};

} // namespace

// Each put to a field adds one occurrence, numbered from 0 in put order. Reading one past the last
// occurrence gives an empty string, not an error, and an integer field also reads back as text.
TEST_F(Buffer, OccurrencesComeBackInPutOrder) {
    EXPECT_EQ(tmax.PutString("INF002", "7059"), 0);
    EXPECT_EQ(tmax.PutString("INF002", "\xB0\xA1\xB3\xAA\xB4\xD9"), 0); // 가나다 in CP949
    EXPECT_EQ(tmax.PutString("INF002", "DELM"), 0);
    EXPECT_EQ(tmax.PutInteger("INT004", -17), 0);
    EXPECT_EQ(tmax.GetString("INF002", 0), "7059");
    EXPECT_EQ(tmax.GetString("INF002", 1), "\xB0\xA1\xB3\xAA\xB4\xD9");
    EXPECT_EQ(tmax.GetString("INF002", 2), "DELM");
    EXPECT_EQ(tmax.GetString("INF002", 3), "");
    EXPECT_EQ(tmax.GetString("INT004", 0), "-17");
    EXPECT_EQ(tmax.GetInteger("INT004", 0), -17);
}

// Occurrence i of STR001 holds cases[i].value. GetInteger trims the ends and takes only a whole
// 32-bit number: a partial, fractional, doubly signed or overflowing text gives 0, while a 0x
// prefix is read as hexadecimal, so "0x1F" gives 31.
TEST_F(Buffer, GetIntegerReadsTrimmedWholeNumbersOnly) {
    struct Case {
        const char* value;
        int32_t expected;
    } cases[] = {{" 12 ", 12}, {"\t-5\r\n", -5}, {"abc", 0},         {"", 0},
                 {"12abc", 0}, {"1.5", 0},       {"99999999999", 0}, {"--5", 0},
                 {"+-5", 0},   {"0x-5", 0},      {"0x1F", 31}};
    // ASSERT stops at the first refused put, since any gap would shift every later occurrence away
    // from its index in cases.
    for (const Case& c : cases)
        ASSERT_EQ(tmax.PutString("STR001", c.value), 0) << c.value;
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
        EXPECT_EQ(tmax.GetInteger("STR001", i), cases[i].expected) << cases[i].value;
    EXPECT_EQ(tmax.GetString("STR001", 0), "12"); // blanks and control bytes trimmed
    EXPECT_EQ(tmax.GetInteger("STR001", 99), 0);  // absent occurrence
    EXPECT_EQ(tmax.GetInteger("STR002", 0), 0);   // absent field
    // A negative occurrence reads as empty, the same as an absent one.
    EXPECT_EQ(tmax.GetString("STR001", -1), "");
}

// Puts return -2 when the name, the field's type or the budget refuses the value, and -1 when no
// buffer is held; gets on a missing buffer give the empty or zero defaults.
TEST_F(Buffer, RefusedPutsAreMinusTwoAndPutsWithoutBufferMinusOne) {
    EXPECT_EQ(tmax.PutString("STR001", std::string(2000, 'x')), -2); // over the 1024 budget
    EXPECT_EQ(tmax.PutString("BAD001", "x"), -2);
    // Field names are matched with their case: lower-case str001 is refused although STR001 is
    // accepted.
    EXPECT_EQ(tmax.PutString("str001", "x"), -2);
    EXPECT_EQ(tmax.PutString("STR001", std::string("ab\0cd", 5)), -2); // would arrive as "ab"
    EXPECT_EQ(tmax.PutInteger("XYZ", 1), -2);
    EXPECT_EQ(tmax.PutInteger("STR001", 7), -2); // the field would read the int as text
    EXPECT_EQ(tmax.PutInteger("INF002", 7), -2);
    EXPECT_EQ(tmax.PutString("INT002", "7"), -2); // the field would read four bytes of "7"
    EXPECT_EQ(tmax.GetString("STR001", 0), "");   // nothing half-written
    EXPECT_EQ(tmax.GetString("INT002", 0), "");
    // From here on nothing is held, so every put must fail with -1 rather than -2.
    tmax.FreeBuffer();
    EXPECT_EQ(tmax.PutString("STR001", "x"), -1);
    EXPECT_EQ(tmax.PutInteger("INT001", 1), -1);
    EXPECT_EQ(tmax.GetString("STR001", 0), "");
    EXPECT_EQ(tmax.GetInteger("INT001", 0), 0);
}

// A 600-byte string fits the 1024 budget only once. The second put succeeding after ResetBuffer
// shows that the reset gave the first string's space back, on the same handle and at the same
// size.
TEST_F(Buffer, ResetEmptiesAndKeepsTheSize) {
    ASSERT_EQ(tmax.PutString("STR001", std::string(600, 'a')), 0);
    auto* held = tmax.Buffer();
    tmax.ResetBuffer();
    EXPECT_EQ(tmax.Buffer(), held);
    EXPECT_EQ(tmax.GetString("STR001", 0), "");
    // Buffer() hands out a char*, so it is cast back to the library's FBUF* to ask its size.
    EXPECT_EQ(fbget_fbsize(reinterpret_cast<FBUF*>(tmax.Buffer())), 1024);
    EXPECT_EQ(tmax.PutString("STR001", std::string(600, 'b')), 0); // the whole budget again
}

// recordEvents is attached after SetUp's allocation, so the log starts with the first free.
TEST_F(Buffer, AllocFreeAndTheirEvents) {
    std::vector<std::string> log;
    test::recordEvents(tmax, log);
    tmax.FreeBuffer();
    EXPECT_FALSE(tmax.HasBuffer());
    // BufferSize keeps reporting the last size after the buffer is freed.
    EXPECT_EQ(tmax.BufferSize(), 1024);
    tmax.FreeBuffer(); // nothing held: the event still fires, with none and the last size
    ASSERT_TRUE(tmax.AllocBuffer(64));
    char* small = tmax.Buffer();
    char* reported = nullptr;
    // Assigning OnAllocBuffer replaces the recorder's handler, which is why the 4096 allocation is
    // missing from the expected log.
    tmax.OnAllocBuffer = [&](TTMAX&, char* b, int32_t) {
        reported = b;
    };
    ASSERT_TRUE(tmax.AllocBuffer(4096)); // a resize: the handle it gave is the one held
    EXPECT_EQ(reported, tmax.Buffer());
    EXPECT_EQ(fbget_fbsize(reinterpret_cast<FBUF*>(tmax.Buffer())), 4096);
    // A resize may grow the buffer in place. Only when the handle moved can the old one be checked
    // as released.
    if (tmax.Buffer() != small) {
        EXPECT_EQ(moxe::tmax::findBuffer(small), nullptr); // the library released the old one
    }
    // Each entry reads event, "buffer" or "none" for what is held, then the size.
    EXPECT_EQ(log, (std::vector<std::string>{"OnFreeBuffer buffer 1024", "OnFreeBuffer none 1024",
                                             "OnAllocBuffer buffer 64"}));
}

// The requested size is recorded even when the allocation fails: 100 here, then -1.
TEST_F(Buffer, FailedAllocationHoldsNoBuffer) {
    std::vector<std::string> log;
    test::recordEvents(tmax, log);
    // A resize the library refuses releases the old buffer rather than losing its handle.
    ASSERT_EQ(tmax.PutString("STR001", std::string(500, 'a')), 0);
    char* held = tmax.Buffer();
    EXPECT_FALSE(tmax.AllocBuffer(100)); // the fields held would not fit
    EXPECT_FALSE(tmax.HasBuffer());
    EXPECT_EQ(moxe::tmax::findBuffer(held), nullptr);
    EXPECT_EQ(tmax.BufferSize(), 100);
    EXPECT_FALSE(tmax.AllocBuffer(-1)); // nothing held, and tpalloc refuses the size
    EXPECT_FALSE(tmax.HasBuffer());
    EXPECT_EQ(tmax.BufferSize(), -1);
    // Neither failed allocation, nor the release of the old buffer inside the first one, fires an
    // event.
    EXPECT_TRUE(log.empty());
}

// There is no fixture here: the component lives only inside the braces, and its destructor must
// hand the buffer back to the library.
TEST(BufferLifetime, DestroyedComponentReleasesAHeldBuffer) {
    char* held = nullptr;
    {
        TTMAX tmax;
        ASSERT_TRUE(tmax.AllocBuffer(1024));
        held = tmax.Buffer();
        ASSERT_NE(moxe::tmax::findBuffer(held), nullptr);
    }
    EXPECT_EQ(moxe::tmax::findBuffer(held), nullptr);
}

// Growing from 1024 to 8192 carries the fields over.
TEST_F(Buffer, ResizeKeepsTheContent) {
    ASSERT_EQ(tmax.PutString("STR001", "kept"), 0);
    ASSERT_TRUE(tmax.AllocBuffer(8192));
    EXPECT_EQ(tmax.GetString("STR001", 0), "kept");
}

TEST_F(Buffer, CheckStartLeavesTheBufferAlone) {
    ASSERT_EQ(tmax.PutString("STR001", "x"), 0);
    char* held = tmax.Buffer();
    EXPECT_TRUE(tmax.CheckStart());
    EXPECT_EQ(tmax.Buffer(), held);
    EXPECT_EQ(tmax.GetString("STR001", 0), "x");
}

// The environment names a free port, so Connect can still make the component Active, while Call
// fails. recordEvents is attached after Connect, so only the two call events are logged, and the
// library's error text is put in brackets on the second.
TEST_F(Buffer, CallWithoutMonitorFailsWithTheLibrarysText) {
    test::writeEnvironment(test::environmentFor("DELM_MOXEPRJ", test::freePort()));
    tmax.SetFileName(kEnv);
    tmax.SetServer("DELM_MOXEPRJ");
    tmax.Connect();
    ASSERT_TRUE(tmax.Active());
    std::vector<std::string> log;
    test::recordEvents(tmax, log);
    EXPECT_FALSE(tmax.Call("MOXET100P"));
    EXPECT_FALSE(tmax.LastMessage().empty());
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "OnBeforCall DELM_MOXEPRJ MOXET100P");
    EXPECT_EQ(log[1], "OnAfterCall DELM_MOXEPRJ MOXET100P [" + tmax.LastMessage() + "]");
    tmax.ResetBuffer();
    tmax.Disconnect();
}

// --- Connect, Reconnect, Disconnect ---

class Session : public ::testing::Test {
protected:
    // The recorder is attached from the start, so every OnConnect and OnDisconnect in a test is
    // logged.
    void SetUp() override {
        test::writeEnvironment(test::environmentFor("DELM_MOXEPRJ", 7003));
        tmax.SetFileName(kEnv);
        tmax.SetServer("DELM_MOXEPRJ");
        test::recordEvents(tmax, log);
    }
    TempRoot root{false};
    RecordingDialogs dialogs;
    TTMAX tmax;
    std::vector<std::string> log;
};

// Connect acts only when inactive. Reconnect fires OnConnect even while active, without an
// OnDisconnect before it, and SetActive(true/false) behaves like Connect and Disconnect.
TEST_F(Session, ConnectOnceReconnectAlways) {
    const std::string connected = "OnConnect DELM_MOXEPRJ 127.0.0.1 7003";
    tmax.Connect();
    EXPECT_TRUE(tmax.Active());
    tmax.Connect(); // already active: nothing, no event
    tmax.Reconnect();
    EXPECT_TRUE(tmax.Active());
    tmax.Disconnect();
    EXPECT_FALSE(tmax.Active());
    tmax.Disconnect(); // not active: nothing
    tmax.SetActive(true);
    EXPECT_TRUE(tmax.Active());
    tmax.SetActive(false);
    EXPECT_FALSE(tmax.Active());
    EXPECT_EQ(log, (std::vector<std::string>{connected, connected,
                                             "OnDisconnect DELM_MOXEPRJ 127.0.0.1 7003", connected,
                                             "OnDisconnect DELM_MOXEPRJ 127.0.0.1 7003"}));
}

// The file is rewritten after SetUp accepted the label. Reconnect reads the section list again, so
// LATER shows up.
TEST_F(Session, ReconnectRereadsTheSectionList) {
    test::writeEnvironment(test::environmentFor("DELM_MOXEPRJ", 7003) + "[LATER]\r\n");
    tmax.Reconnect();
    ASSERT_TRUE(tmax.Active());
    EXPECT_EQ(tmax.Sections(), (std::vector<std::string>{"DELM_MOXEPRJ", "LATER"}));
    tmax.Disconnect();
}

// SetUp accepted the label; now the file lacks it. Every failure below is silent: no event and no
// message box.
TEST_F(Session, FailedEnvironmentReadLeavesItInactive) {
    // The label has gone from the file since it was accepted: the library cannot read it.
    test::writeEnvironment("[OTHER]\r\nTMAX_HOST_ADDR=127.0.0.1\r\nTMAX_HOST_PORT=1\r\n");
    tmax.Connect();
    EXPECT_FALSE(tmax.Active());
    tmax.Reconnect();
    EXPECT_FALSE(tmax.Active());
    // Reconnect also wants the file itself.
    std::filesystem::remove(test::environmentFilePath());
    tmax.Reconnect();
    EXPECT_FALSE(tmax.Active());
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(dialogs.boxes.empty());
}

// A component with no accepted Server never becomes active, whichever of the two is called.
TEST_F(Session, NothingWithoutALabel) {
    TTMAX fresh;
    fresh.SetFileName(kEnv);
    fresh.Connect();
    fresh.Reconnect();
    EXPECT_FALSE(fresh.Active());
}
