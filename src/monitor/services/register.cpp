// Registration of the survey services, the operator check and the per-worker sessions.
#include "monitor/services/survey_services.h"

#include "store/db.h"
#include "store/queries.h"
#include "store/schema.h"
#include "text/cp949.h"

namespace moxe::monitor::services {

DbSession::DbSession(std::string url) : url_(std::move(url)) {
    db();
}

DbSession::~DbSession() = default;

store::Connection& DbSession::db() {
    if (!conn_) {
        auto conn = store::Connection::open(url_, store::OpenMode::existing);
        store::checkSchema(*conn);
        conn_ = std::move(conn);
    }
    return *conn_;
}

void DbSession::drop() {
    conn_.reset();
}

void addSurveyServices(ServiceTable& table, std::string databaseUrl) {
    table.setWorkerStateFactory([url = std::move(databaseUrl)](std::size_t) {
        return std::static_pointer_cast<void>(std::make_shared<DbSession>(url));
    });
    table.setOperatorCheck([](CallContext& call) {
        if (call.service() == kLoginService)
            return true; // the login is how an operator becomes known
        // The header's texts are CP949; the operators table holds UTF-8.
        const std::string user = text::toUtf8(call.op().userId);
        const std::string org = text::toUtf8(call.op().orgCode);
        return call.worker<DbSession>().use(
            [&](store::Connection& db) { return store::operatorKnown(db, user, org); });
    });
    table.add("MOXET100P", {"S01"}, moxet100p);
    table.add("MOXET110P", {"S02"}, moxet110p);
    table.add("MOXET250Q", {"S01"}, moxet250q);
    table.add(std::string(kLoginService), {"L01"}, moxea010p);
}

} // namespace moxe::monitor::services
