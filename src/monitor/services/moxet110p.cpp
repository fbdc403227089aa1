// MOXET110P "S02": one survey's stored criteria, for the criteria panel.
//   request  STR001 work date, INT002 work serial number
//   reply    STR101 work date, INT102 work serial number, STR103 topic, STR104 respondent
//            group (1-based position in Z074), STR105/STR106 age band from/to, STR107 region,
//            STR108 carrier, STR109 kind of mislaid handset, STR110 handset released (Y/N),
//            STR111 gift given (Y/N), STR112 date basis (1/2), STR113/STR114 start/end date
#include "monitor/services/request.h"
#include "monitor/services/survey_services.h"
#include "store/queries.h"
#include "text/cp949.h"

namespace moxe::monitor::services {

void moxet110p(CallContext& call, const wire::FieldBuffer& request, wire::FieldBuffer& reply) {
    std::string_view workDate = requireText(request, "STR001", texts::workDateLabel());
    call.noteSubject(workDate);
    std::int32_t workSeq = requireInt(request, "INT002", texts::workSeqLabel());
    call.noteSubject(std::string(workDate) + "-" + std::to_string(workSeq));
    if (!isEightDigits(workDate))
        throw ServiceFailure(texts::noSurvey());
    auto c = call.worker<DbSession>().use(
        [&](store::Connection& db) { return store::surveyCriteria(db, workDate, workSeq); });
    if (!c)
        throw ServiceFailure(texts::noSurvey());
    reply.putText("STR101", c->workDate);
    reply.putInt("INT102", static_cast<std::int32_t>(c->workSeq));
    reply.putText("STR103", text::fromUtf8(c->topic));
    reply.putText("STR104", std::to_string(c->target));
    reply.putText("STR105", c->ageFrom);
    reply.putText("STR106", c->ageTo);
    reply.putText("STR107", c->region);
    reply.putText("STR108", c->carrier);
    reply.putText("STR109", c->lostPhone);
    reply.putText("STR110", c->handsetReleased ? "Y" : "N");
    reply.putText("STR111", c->giftGiven ? "Y" : "N");
    reply.putText("STR112", c->dateBasis);
    reply.putText("STR113", c->startDate);
    reply.putText("STR114", c->endDate);
}

} // namespace moxe::monitor::services
