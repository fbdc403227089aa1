// MOXET100P "S01": the survey search of the topic picker.
//   request  STR001 date kind ("0" start date, "1" end date), STR002 first date, STR003 last
//            date (yyyymmdd, inclusive; empty: open), STR004 progress state ("Y", "N", "*")
//   reply    INT100 rows; per row STR101 work date, INT102 work serial number, STR103 date
//            basis code, STR104 its name, STR105 start date, STR106 end date, STR107 progress
//            name, STR108 topic
#include "monitor/services/request.h"
#include "monitor/services/survey_services.h"
#include "store/queries.h"
#include "text/cp949.h"

namespace moxe::monitor::services {
namespace {

std::string dateBound(const wire::FieldBuffer& request, std::string_view field,
                      const std::string& label) {
    std::string_view v = requireText(request, field, label);
    if (!v.empty() && !isEightDigits(v))
        throw ServiceFailure(texts::badDate());
    return std::string(v);
}

} // namespace

void moxet100p(CallContext& call, const wire::FieldBuffer& request, wire::FieldBuffer& reply) {
    store::SurveySearch search;
    std::string_view kind = requireText(request, "STR001", texts::dateKindLabel());
    if (kind == "0")
        search.kind = store::DateKind::start;
    else if (kind == "1")
        search.kind = store::DateKind::end;
    else
        throw ServiceFailure(texts::badDateKind());
    search.from = dateBound(request, "STR002", texts::fromLabel());
    search.to = dateBound(request, "STR003", texts::toLabel());
    call.noteSubject((search.kind == store::DateKind::start ? "start:" : "end:") + search.from +
                     ".." + search.to);
    std::string_view state = requireText(request, "STR004", texts::progressLabel());
    if (state == "*")
        search.progress = store::Progress::all;
    else if (state == "Y")
        search.progress = store::Progress::inProgress;
    else if (state == "N")
        search.progress = store::Progress::finished;
    else
        throw ServiceFailure(texts::badProgress());

    auto rows = call.worker<DbSession>().use(
        [&](store::Connection& db) { return store::findSurveys(db, search); });

    static const wire::FieldId int100 = wire::fieldId("INT100"), str101 = wire::fieldId("STR101"),
                               int102 = wire::fieldId("INT102"), str103 = wire::fieldId("STR103"),
                               str104 = wire::fieldId("STR104"), str105 = wire::fieldId("STR105"),
                               str106 = wire::fieldId("STR106"), str107 = wire::fieldId("STR107"),
                               str108 = wire::fieldId("STR108");
    putCount(reply, int100, static_cast<std::int64_t>(rows.size()));
    for (const store::SurveyListRow& r : rows) {
        reply.putText(str101, r.workDate);
        reply.putInt(int102, static_cast<std::int32_t>(r.workSeq));
        reply.putText(str103, r.dateBasis);
        reply.putText(str104, texts::dateBasisName(r.dateBasis));
        reply.putText(str105, r.startDate);
        reply.putText(str106, r.endDate);
        reply.putText(str107, r.inProgress ? texts::inProgress() : texts::finished());
        reply.putText(str108, text::fromUtf8(r.topic));
    }
}

} // namespace moxe::monitor::services
