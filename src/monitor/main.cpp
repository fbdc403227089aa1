// moxe-monitor: the service host of the survey statistics system.
#include "monitor/run.h"
#include "monitor/services/survey_services.h"

// The services of src/monitor/services register themselves here.

int main(int argc, char** argv) {
    return moxe::monitor::runMain(
        argc, argv, "moxe-monitor",
        [](moxe::monitor::ServiceTable& services, const moxe::monitor::Config& config) {
            // ---- Services of the host: register them here (database session per worker via
            // services.setWorkerStateFactory, operator check via services.setOperatorCheck).
            moxe::monitor::services::addSurveyServices(services, config.database);
            // ---- end of the services
        });
}
