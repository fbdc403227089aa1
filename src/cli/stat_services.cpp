/*
 * Wraps four host services (survey search, criteria load, statistics inquiry, login) as plain
 * functions that return a CallResult. Each public function fills a ServiceAction with a service
 * name, a function code, a putBody lambda that writes the request fields and an onSuccess lambda
 * that reads the reply into the caller's output. run() then sets the identity and a failure
 * handler, executes txclient::runStandardCall on a fresh TTMAX and maps the outcome to a
 * CallStatus. The lambdas capture the caller's arguments by reference, which holds because run()
 * finishes before each function returns.
 */
#include "cli/stat_services.h"

#include "cli/stat_texts.h"
#include "shared/formatting.h"
#include "shared/statistics_grid.h"
#include "text/cp949.h"
#include "txclient/reply_rows.h"
#include "txclient/standard_call.h"
#include "txclient/ttmax.h"

namespace moxe::stat {
namespace {

using txclient::CallOutcome;
using txclient::ServiceAction;
using txclient::TTMAX;

CallResult run(const ServiceAction& action, const txclient::OperatorIdentity* as) {
    TTMAX tmax;
    std::string failure;
    // The action is copied so that identity and onFailure are set on the copy, leaving the
    // caller's action as it was.
    ServiceAction a = action;
    a.identity = as;
    // The reply's INF012 text is preferred. When the service sends none, the component's last
    // message is used instead, so a serviceFailed result still carries a reason.
    a.onFailure = [&failure](TTMAX& t) {
        failure = t.GetString("INF012", 0);
        if (failure.empty())
            failure = t.LastMessage();
    };
    // Success yields a default CallResult (ok, empty reason). Only PutRefused and CallFailed carry
    // a reason: PutRefused gets the fixed requestRefused text, and CallFailed gets the text
    // captured by onFailure.
    switch (txclient::runStandardCall(tmax, a)) {
    case CallOutcome::Success:
        return {};
    case CallOutcome::ServerNotFound:
    case CallOutcome::NotConnected:
        return {CallStatus::unreachable, {}};
    case CallOutcome::NoBuffer:
    case CallOutcome::StartFailed:
        return {CallStatus::clientFailed, {}};
    case CallOutcome::PutRefused:
        return {CallStatus::refused, texts().requestRefused};
    case CallOutcome::CallFailed:
        return {CallStatus::serviceFailed, failure};
    }
    // This is reached only for an outcome outside the listed enumerators, which is reported as a
    // client-side failure.
    return {CallStatus::clientFailed, {}};
}

// These are the reply fields of the ten count columns, in order: Statistics::counts[i][b] is read
// from kCountFields[b] at occurrence i.
const std::string kCountFields[10] = {"INT103", "INT104", "INT105", "INT106", "INT107",
                                      "INT108", "INT109", "INT110", "INT111", "INT112"};

// The key of one survey is the work date in STR001 and the sequence in INT002. Because &&
// short-circuits, a refused first put skips the second and the result is false.
bool putKey(TTMAX& t, const std::string& workDate, std::int32_t workSeq) {
    return t.PutString("STR001", workDate) >= 0 && t.PutInteger("INT002", workSeq) >= 0;
}

} // namespace

CallResult searchSurveys(const SurveySearch& search, std::vector<SurveyRow>& rows,
                         const txclient::OperatorIdentity* as) {
    ServiceAction a;
    a.service = "MOXET100P";
    a.function = "S01";
    a.putBody = [&search](TTMAX& t) {
        return t.PutString("STR001", search.kind) >= 0 && t.PutString("STR002", search.from) >= 0 &&
               t.PutString("STR003", search.to) >= 0 && t.PutString("STR004", search.state) >= 0;
    };
    a.onSuccess = [&rows](TTMAX& t) {
        rows.clear();
        // Only the rows the reply really holds: a wrong INT100 must not make up rows.
        std::int32_t n = txclient::ReplyRows(
            t, t.GetInteger("INT100", 0),
            {"STR101", "INT102", "STR103", "STR104", "STR105", "STR106", "STR107", "STR108"});
        // Each row i reads occurrence i of every listed field, so the rows come back in reply
        // order.
        rows.reserve(static_cast<std::size_t>(n));
        for (std::int32_t i = 0; i < n; ++i) {
            SurveyRow r;
            r.workDate = t.GetString("STR101", i);
            r.workSeq = t.GetInteger("INT102", i);
            r.dateBasisCode = t.GetString("STR103", i);
            r.dateBasisName = t.GetString("STR104", i);
            r.startDate = t.GetString("STR105", i);
            r.endDate = t.GetString("STR106", i);
            r.progress = t.GetString("STR107", i);
            r.topic = t.GetString("STR108", i);
            rows.push_back(std::move(r));
        }
    };
    return run(a, as);
}

CallResult loadCriteria(const std::string& workDate, std::int32_t workSeq, Criteria& c,
                        const txclient::OperatorIdentity* as) {
    ServiceAction a;
    a.service = "MOXET110P";
    a.function = "S02";
    a.putBody = [&](TTMAX& t) {
        return putKey(t, workDate, workSeq);
    };
    a.onSuccess = [&c](TTMAX& t) {
        c.workDate = t.GetString("STR101", 0);
        // INT102 is read with GetString here, so Criteria.workSeq holds the number as text, unlike
        // SurveyRow.workSeq.
        c.workSeq = t.GetString("INT102", 0);
        c.topic = t.GetString("STR103", 0);
        c.target = t.GetString("STR104", 0);
        c.ageFrom = t.GetString("STR105", 0);
        c.ageTo = t.GetString("STR106", 0);
        c.region = t.GetString("STR107", 0);
        c.carrier = t.GetString("STR108", 0);
        c.lostPhone = t.GetString("STR109", 0);
        c.handsetReleased = t.GetString("STR110", 0);
        c.giftGiven = t.GetString("STR111", 0);
        c.dateBasis = t.GetString("STR112", 0);
        c.startDate = t.GetString("STR113", 0);
        c.endDate = t.GetString("STR114", 0);
    };
    return run(a, as);
}

CallResult inquire(const std::string& workDate, std::int32_t workSeq, Statistics& s,
                   const txclient::OperatorIdentity* as) {
    ServiceAction a;
    a.service = "MOXET250Q";
    a.function = "S01";
    a.putBody = [&](TTMAX& t) {
        return putKey(t, workDate, workSeq);
    };
    a.onSuccess = [&s](TTMAX& t) {
        const auto& header = shared::StatisticsHeader();
        // assign() discards any earlier contents, so the grid always starts with exactly one
        // header row and ends with n + 1 rows after the loop.
        s.grid.assign(1, std::vector<std::string>(header.begin(), header.end()));
        const std::int32_t n =
            txclient::ReplyRows(t, t.GetInteger("INT100", 0), shared::kStatisticsRowFields);
        const shared::ReplyFieldReader field = [&t](const char* name, int occurrence) {
            return t.GetString(name, occurrence);
        };
        s.grid.reserve(static_cast<std::size_t>(n) + 1);
        // questions and counts are sized to n and zero-filled before the loop, so indexing them at
        // i stays in range.
        s.questions.assign(static_cast<std::size_t>(n), 0);
        s.counts.assign(static_cast<std::size_t>(n), {});
        for (std::int32_t i = 0; i < n; ++i) {
            // The row builder receives both the index i and the count n, so it can format a line
            // according to its position among the reply lines.
            shared::StatisticsRow row = shared::StatisticsRowOf(field, i, n);
            s.grid.emplace_back(std::make_move_iterator(row.begin()),
                                std::make_move_iterator(row.end()));
            const auto at = static_cast<std::size_t>(i);
            s.questions[at] = t.GetInteger("INT101", i);
            for (std::size_t b = 0; b < 10; ++b)
                s.counts[at][b] = t.GetInteger(kCountFields[b], i);
        }
        // The query text is taken from the single INF014 occurrence. It is empty if the reply
        // holds none.
        s.query = t.GetString("INF014", 0);
    };
    return run(a, as);
}

CallResult login(const std::string& userId, const std::string& password,
                 txclient::OperatorIdentity& who) {
    // Nobody is known before the login: the header names the user ID alone.
    const txclient::OperatorIdentity caller{userId, {}, {}};
    ServiceAction a;
    a.service = "MOXEA010P";
    a.function = "L01";
    a.putBody = [&](TTMAX& t) {
        return t.PutString("STR001", userId) >= 0 && t.PutString("STR002", password) >= 0;
    };
    a.onSuccess = [&who](TTMAX& t) {
        who.userId = t.GetString("STR101", 0);
        who.displayName = t.GetString("STR102", 0);
        who.orgCode = t.GetString("STR103", 0);
    };
    // caller is a local that outlives the run() call, so the pointer handed in stays valid
    // throughout.
    return run(a, &caller);
}

const std::string& noSurveyText() {
    // The text is built once, on the first call. The returned reference stays valid for the life
    // of the program.
    static const std::string t = text::cp949("해당 설문이 없습니다.");
    return t;
}

} // namespace moxe::stat
