// The call path without the network: service lookup, header check, operator check, failures.
#include "monitor/dispatch.h"
#include "monitor/messages.h"
#include "test_services.h"
#include "text/cp949.h"
#include "tmax/tmax.h"

#include <gtest/gtest.h>

#include <functional>

namespace moxe::monitor {
namespace {

// The fields go in in the given order, and a repeated name adds another occurrence. The header
// check depends on both, as the cases below show.
wire::Request header(const std::string& service,
                     std::vector<std::pair<std::string, std::string>> puts) {
    wire::Request r;
    r.service = service;
    for (auto& [name, value] : puts) {
        r.fields.putText(name, value);
    }
    return r;
}

// Gives the header the dispatcher accepts: three INF002 (user id, CP949 name, organisation code),
// then INF003 equal to the service, then INF001 with the function. The operator test reads these
// back as userId, name and orgCode.
wire::Request goodRequest(const std::string& service, const std::string& function = "S01") {
    return header(service, {{"INF002", "7059"},
                            {"INF002", text::cp949("가나다")},
                            {"INF002", "DELM"},
                            {"INF003", service},
                            {"INF001", function}});
}

// Uses a default Worker and a reply limit of 1 MiB unless a test passes a smaller one.
Outcome run(const ServiceTable& table, wire::Request request, std::size_t maxReply = 1 << 20) {
    Outcome out;
    dispatch(table, request, Worker{}, maxReply, out);
    return out;
}

TEST(MonitorDispatch, HeaderIsCheckedBeforeTheService) {
    ServiceTable table;
    int runs = 0;
    // The handler only counts its runs, so the counter shows whether any rejected header reached
    // it.
    table.add("SVC", {"S01"},
              [&](CallContext&, const wire::FieldBuffer&, wire::FieldBuffer&) { ++runs; });
    struct Case {
        const char* what;
        wire::Request request;
        const std::string& text;
    };
    // The cases cover no fields at all, two INF002 instead of three, INF003 ahead of INF002 and
    // INF001 ahead of INF003. These four need badHeader, so the order matters. A mismatched INF003
    // needs wrongProgram, and a function that was never registered (S99) needs unknownFunction.
    const Case cases[] = {
        {"empty", header("SVC", {}), messages::badHeader()},
        {"two INF002",
         header("SVC", {{"INF002", "a"}, {"INF002", "b"}, {"INF003", "SVC"}, {"INF001", "S01"}}),
         messages::badHeader()},
        {"INF003 first",
         header("SVC", {{"INF003", "SVC"},
                        {"INF002", "a"},
                        {"INF002", "b"},
                        {"INF002", "c"},
                        {"INF001", "S01"}}),
         messages::badHeader()},
        {"INF001 before INF003",
         header("SVC", {{"INF002", "a"},
                        {"INF002", "b"},
                        {"INF002", "c"},
                        {"INF001", "S01"},
                        {"INF003", "SVC"}}),
         messages::badHeader()},
        {"program differs",
         header("SVC", {{"INF002", "a"},
                        {"INF002", "b"},
                        {"INF002", "c"},
                        {"INF003", "OTHER"},
                        {"INF001", "S01"}}),
         messages::wrongProgram()},
        {"unknown function", goodRequest("SVC", "S99"), messages::unknownFunction()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome out = run(table, c.request);
        EXPECT_EQ(out.status, wire::ReplyStatus::ServiceFailure);
        EXPECT_EQ(out.reply.text("INF012", 0), c.text);
    }
    // Zero runs proves that every header check comes before the handler. The good request then
    // runs it once, and the Outcome takes userId from the first INF002.
    EXPECT_EQ(runs, 0);
    const Outcome ok = run(table, goodRequest("SVC"));
    EXPECT_EQ(ok.status, wire::ReplyStatus::Success);
    EXPECT_EQ(ok.userId, "7059");
    EXPECT_EQ(runs, 1);
}

TEST(MonitorDispatch, UnknownServiceIsASystemError) {
    ServiceTable table;
    test::addTestServices(table);
    // The header is well formed, so only the missing service fails, as a SystemError with TPENOENT
    // rather than a ServiceFailure.
    const Outcome out = run(table, goodRequest("NOSUCH"));
    EXPECT_EQ(out.status, wire::ReplyStatus::SystemError);
    EXPECT_EQ(out.error, TPENOENT);
}

TEST(MonitorDispatch, FailuresKeepTheReplyAndCarryOneInf012) {
    ServiceTable table;
    table.add("PARTIAL", {"S01"}, [](CallContext&, const wire::FieldBuffer&, wire::FieldBuffer& r) {
        r.putText("INF012", "earlier text");
        r.putInt("INT100", 3);
        throw ServiceFailure(text::cp949("해당 설문이 없습니다."));
    });
    table.add("BROKEN", {"S01"}, [](CallContext&, const wire::FieldBuffer&, wire::FieldBuffer&) {
        throw std::runtime_error("disk on fire");
    });
    table.add("HUGE", {"S01"}, [](CallContext&, const wire::FieldBuffer&, wire::FieldBuffer& r) {
        r.putText("STR101", std::string(5000, 'x'));
    });

    // The handler has already written INF012 and INT100 before it throws. The reply keeps INT100 =
    // 3 but holds exactly one INF012: the failure's text in place of the earlier one.
    Outcome out = run(table, goodRequest("PARTIAL"));
    EXPECT_EQ(out.status, wire::ReplyStatus::ServiceFailure);
    EXPECT_EQ(out.reply.count("INF012"), 1u);
    EXPECT_EQ(out.reply.text("INF012", 0), text::cp949("해당 설문이 없습니다."));
    EXPECT_EQ(out.reply.integer("INT100", 0), 3);

    // An exception other than ServiceFailure shows the client only the generic serviceError text.
    // Its own message goes into detail.
    out = run(table, goodRequest("BROKEN"));
    EXPECT_EQ(out.status, wire::ReplyStatus::ServiceFailure);
    EXPECT_EQ(out.reply.text("INF012", 0), messages::serviceError());
    EXPECT_NE(out.detail.find("disk on fire"), std::string::npos);

    // The 4096-byte limit is below the 5000-byte STR101, so the reply becomes replyTooLarge and
    // loses STR101.
    out = run(table, goodRequest("HUGE"), 4096);
    EXPECT_EQ(out.status, wire::ReplyStatus::ServiceFailure);
    EXPECT_EQ(out.reply.text("INF012", 0), messages::replyTooLarge());
    EXPECT_EQ(out.reply.count("STR101"), 0u);
}

TEST(MonitorDispatch, OperatorCheckSeesTheHeaderAndCanRefuse) {
    ServiceTable table;
    test::addTestServices(table);
    Operator seen;
    // The check sees the operator built from the header. Returning true lets the call through,
    // returning false gives unknownOperator, and a thrown ServiceFailure sends its own text as
    // INF012.
    table.setOperatorCheck([&](CallContext& call) {
        seen = call.op();
        if (call.op().orgCode == "BAD") {
            throw ServiceFailure("custom");
        }
        return call.op().userId == "7059";
    });
    EXPECT_EQ(run(table, goodRequest("ECHO")).status, wire::ReplyStatus::Success);
    EXPECT_EQ(seen.name, text::cp949("가나다"));
    EXPECT_EQ(seen.orgCode, "DELM");

    // User 9999 makes the check return false.
    auto stranger = header("ECHO", {{"INF002", "9999"},
                                    {"INF002", "x"},
                                    {"INF002", "DELM"},
                                    {"INF003", "ECHO"},
                                    {"INF001", "S01"}});
    Outcome out = run(table, stranger);
    EXPECT_EQ(out.reply.text("INF012", 0), messages::unknownOperator());

    // Organisation code BAD makes the check throw, so "custom" replaces the usual refusal text.
    auto bad = header("ECHO", {{"INF002", "7059"},
                               {"INF002", "x"},
                               {"INF002", "BAD"},
                               {"INF003", "ECHO"},
                               {"INF001", "S01"}});
    out = run(table, bad);
    EXPECT_EQ(out.reply.text("INF012", 0), "custom");
}

TEST(MonitorServiceTable, RefusesBadRegistrations) {
    ServiceTable table;
    auto noop = [](CallContext&, const wire::FieldBuffer&, wire::FieldBuffer&) {
    };
    table.add("MOXET250Q", {"S01"}, noop);
    // A second registration under the same name is refused, and so are an empty name, a name with
    // a space, an empty function list and an empty Handler. Only the first add stands.
    EXPECT_THROW(table.add("MOXET250Q", {"S01"}, noop), std::invalid_argument);
    EXPECT_THROW(table.add("", {"S01"}, noop), std::invalid_argument);
    EXPECT_THROW(table.add("TWO WORDS", {"S01"}, noop), std::invalid_argument);
    EXPECT_THROW(table.add("NOFUNC", {}, noop), std::invalid_argument);
    EXPECT_THROW(table.add("NOHANDLER", {"S01"}, Handler{}), std::invalid_argument);
    ASSERT_NE(table.find("MOXET250Q"), nullptr);
    EXPECT_TRUE(table.find("MOXET250Q")->hasFunction("S01"));
    // The lookup is case-sensitive, so the lower-case name finds nothing.
    EXPECT_EQ(table.find("moxet250q"), nullptr);
}

} // namespace
} // namespace moxe::monitor
