/*
 * Registers the test services in a ServiceTable, each under the function codes S01 and S02, and
 * can add an operator check. Every handler reads its request FieldBuffer and fills the reply, and
 * ECHO and SLEEP share echo. WORKER keeps per-worker counters in a WorkerState, which the factory
 * registered with the table creates for each worker index.
 */
#include "test_services.h"

#include "text/cp949.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace moxe::test {

namespace {

using monitor::CallContext;
using wire::FieldBuffer;

// Copies each entry in request order, integers with putInt and any other type as text. The
// dereferences hold because each entry exists at its own occurrence.
void echo(const FieldBuffer& request, FieldBuffer& reply) {
    for (const auto& entry : request.entries()) {
        if (wire::fieldType(entry.id) == wire::FieldType::Int32) {
            reply.putInt(entry.id, *request.integer(entry.id, entry.occurrence));
        } else {
            reply.putText(entry.id, *request.text(entry.id, entry.occurrence));
        }
    }
}

struct WorkerState {
    std::size_t index = 0;
    std::int32_t calls = 0;
};

} // namespace

void addTestServices(monitor::ServiceTable& services) {
    const std::vector<std::string> functions{"S01", "S02"};
    services.add(
        "ECHO", functions,
        [](CallContext&, const FieldBuffer& request, FieldBuffer& reply) { echo(request, reply); });
    services.add("FAIL", functions, [](CallContext&, const FieldBuffer&, FieldBuffer& reply) {
        static const std::string failure = text::cp949("테스트 실패");
        reply.putText("STR101", "partial");
        throw monitor::ServiceFailure(failure);
    });
    services.add("SLEEP", functions,
                 [](CallContext&, const FieldBuffer& request, FieldBuffer& reply) {
                     // A missing INT001 sleeps 0 ms, and any value is held to 0..60000.
                     const auto ms = std::clamp(request.integer("INT001", 0).value_or(0), 0, 60000);
                     std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                     echo(request, reply);
                 });
    services.add(
        "ROWS", functions, [](CallContext&, const FieldBuffer& request, FieldBuffer& reply) {
            static const std::string row = text::cp949("행 ");
            const auto n = std::clamp(request.integer("INT001", 0).value_or(0), 0, 1000000);
            // A missing INT002 means 4 fields per row, and any value is held to 1..12.
            const auto k = std::clamp(request.integer("INT002", 0).value_or(4), 1, 12);
            // Room for n * k fields plus INT100, at about eight bytes each; 60000 rows of 6 fields
            // reserve 360001 entries.
            reply.reserve(static_cast<std::size_t>(n) * k + 1, static_cast<std::size_t>(n) * k * 8);
            reply.putInt("INT100", n);
            std::vector<wire::FieldId> ids;
            for (int j = 0; j < k; ++j) {
                // Even columns are INT and odd ones STR, numbered from 101: k = 3 gives INT101,
                // STR102, INT103.
                ids.push_back(
                    wire::fieldId((j % 2 == 0 ? "INT" : "STR") + std::to_string(101 + j)));
            }
            std::string value;
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < k; ++j) {
                    if (j % 2 == 0) {
                        reply.putInt(ids[j], i * 100 + j);
                    } else {
                        value = row;
                        value += std::to_string(i);
                        value += '-';
                        value += std::to_string(j);
                        reply.putText(ids[j], value);
                    }
                }
            }
        });
    services.add("WORKER", functions,
                 [](CallContext& call, const FieldBuffer&, FieldBuffer& reply) {
                     // The state comes from the factory below, one per worker index, so calls
                     // counts only the calls this worker served.
                     auto& state = call.worker<WorkerState>();
                     ++state.calls;
                     reply.putInt("INT101", static_cast<std::int32_t>(state.index));
                     reply.putInt("INT102", state.calls);
                 });
    services.setWorkerStateFactory([](std::size_t index) {
        auto state = std::make_shared<WorkerState>();
        state->index = index;
        return state;
    });
}

void restrictOperators(monitor::ServiceTable& services, std::vector<std::string> userIds) {
    // An empty list sets no check, leaving the table's operator check as it was.
    if (userIds.empty()) {
        return;
    }
    services.setOperatorCheck([ids = std::move(userIds)](CallContext& call) {
        return std::find(ids.begin(), ids.end(), call.op().userId) != ids.end();
    });
}

} // namespace moxe::test
