// moxe-testhost: the service host core with the test services, for tests and benchmarks.
// Flags as moxe-monitor. MOXE_TESTHOST_OPERATORS (comma-separated user IDs) restricts the
// operators it accepts; unset, it accepts any.
#include "monitor/run.h"
#include "test_services.h"

#include <cstdlib>
#include <sstream>

int main(int argc, char** argv) {
    return moxe::monitor::runMain(
        argc, argv, "moxe-testhost",
        [](moxe::monitor::ServiceTable& services, const moxe::monitor::Config&) {
            moxe::test::addTestServices(services);
            std::vector<std::string> ids;
            if (const char* list = std::getenv("MOXE_TESTHOST_OPERATORS")) {
                std::stringstream in(list);
                for (std::string id; std::getline(in, id, ',');) {
                    if (!id.empty()) {
                        ids.push_back(id);
                    }
                }
            }
            moxe::test::restrictOperators(services, std::move(ids));
        });
}
