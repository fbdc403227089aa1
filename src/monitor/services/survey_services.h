#pragma once
// The survey services of the service host, over the survey database:
//   MOXET100P "S01"  surveys by date kind, date range and progress state
//   MOXET110P "S02"  one survey's stored criteria
//   MOXET250Q "S01"  answer counts by age band for one survey, with the query text (INF014)
//   MOXEA010P "L01"  an operator's login with a password (no operator check)
// Each worker of the host keeps its own database session. Request texts arrive in CP949 and
// are bound as parameters; database texts (UTF-8) go out in CP949.
#include "monitor/service.h"

#include <memory>
#include <string>
#include <string_view>

namespace moxe::store {
class Connection;
}

namespace moxe::monitor::services {

// Adds the services to `table`, with the operator check (the user ID and organisation code of
// the request header must be in the operators table; not for the login) and a worker-state factory
// that opens `databaseUrl` once per worker. The factory throws (and so stops the host's start) when
// the database cannot be opened or holds no schema of our version.
void addSurveyServices(ServiceTable& table, std::string databaseUrl);

// One worker's database session: opened when the worker starts, dropped after a database
// failure and opened again by the next call, so a restarted database server heals by itself.
class DbSession {
public:
    explicit DbSession(std::string url);
    ~DbSession();
    store::Connection& db();
    // Runs `f(db())`; a database failure drops the session and passes on.
    template <class F> decltype(auto) use(F&& f) {
        try {
            return f(db());
        } catch (...) {
            drop();
            throw;
        }
    }

private:
    void drop();
    std::string url_;
    std::unique_ptr<store::Connection> conn_;
};

// The handlers, for the registration and for tests that call them directly.
void moxet100p(CallContext& call, const wire::FieldBuffer& request, wire::FieldBuffer& reply);
void moxet110p(CallContext& call, const wire::FieldBuffer& request, wire::FieldBuffer& reply);
void moxet250q(CallContext& call, const wire::FieldBuffer& request, wire::FieldBuffer& reply);
void moxea010p(CallContext& call, const wire::FieldBuffer& request, wire::FieldBuffer& reply);

inline constexpr std::string_view kLoginService = "MOXEA010P";

} // namespace moxe::monitor::services
