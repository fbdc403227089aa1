// MOXET250Q "S01": the answer counts of one survey by age band, for the statistics grid.
//   request  STR001 work date, INT002 work serial number
//   reply    INT100 rows; one row per answer of every question (zeros included), ordered by
//            question then answer: INT101 question number, STR102 question text + " - " +
//            answer text, INT103..INT111 respondents aged 10-19 .. 90-99, INT112 all of them;
//            then the total row: INT101 0, STR102 "합계", the survey's respondents.
//            INF014 the SQL text that was run.
#include "monitor/services/request.h"
#include "monitor/services/survey_services.h"
#include "store/queries.h"
#include "text/cp949.h"

namespace moxe::monitor::services {
namespace {

void putCounts(wire::FieldBuffer& reply, const store::BandCounts& counts) {
    static const wire::FieldId ids[10] = {wire::fieldId("INT103"), wire::fieldId("INT104"),
                                          wire::fieldId("INT105"), wire::fieldId("INT106"),
                                          wire::fieldId("INT107"), wire::fieldId("INT108"),
                                          wire::fieldId("INT109"), wire::fieldId("INT110"),
                                          wire::fieldId("INT111"), wire::fieldId("INT112")};
    for (std::size_t i = 0; i < 10; ++i)
        putCount(reply, ids[i], counts[i]);
}

} // namespace

void moxet250q(CallContext& call, const wire::FieldBuffer& request, wire::FieldBuffer& reply) {
    std::string_view workDate = requireText(request, "STR001", texts::workDateLabel());
    call.noteSubject(workDate);
    std::int32_t workSeq = requireInt(request, "INT002", texts::workSeqLabel());
    call.noteSubject(std::string(workDate) + "-" + std::to_string(workSeq));
    if (!isEightDigits(workDate))
        throw ServiceFailure(texts::noSurvey());
    auto stats = call.worker<DbSession>().use(
        [&](store::Connection& db) { return store::surveyStatistics(db, workDate, workSeq); });
    if (!stats)
        throw ServiceFailure(texts::noSurvey());

    static const wire::FieldId int100 = wire::fieldId("INT100"), int101 = wire::fieldId("INT101"),
                               str102 = wire::fieldId("STR102");
    putCount(reply, int100, static_cast<std::int64_t>(stats->rows.size()) + 1);
    std::string label;
    for (const store::AnswerCountRow& r : stats->rows) {
        reply.putInt(int101, static_cast<std::int32_t>(r.questionNo));
        label = r.questionText;
        label += " - ";
        label += r.answerText;
        reply.putText(str102, text::fromUtf8(label));
        putCounts(reply, r.counts);
    }
    reply.putInt(int101, 0);
    reply.putText(str102, texts::total());
    putCounts(reply, stats->respondents);
    reply.putText("INF014", text::fromUtf8(stats->sql));
}

} // namespace moxe::monitor::services
