// The survey endpoints of the API: the list, one survey's criteria, its statistics as JSON and
// as downloads. Each is one service call through the same code and the same printed forms as
// moxe-stat, made as the logged-in operator.
#include "cli/stat_json.h"
#include "cli/stat_services.h"
#include "text/cp949.h"
#include "web/api.h"
#include "web/call_messages.h"
#include "web/params.h"
#include "web/statistics_json.h"
#include "web/texts.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace moxe::web {
namespace {

// The local date `days` from today as YYYYMMDD.
std::string localDate(int days) {
    // localtime_r fills a tm owned by this call, so concurrent requests on other threads do not
    // share the C library's static buffer.
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // Adding days goes through sys_days so that months and years roll over: if today is 20240305
    // and days is -30, the result is 20240204.
    const std::chrono::sys_days d =
        std::chrono::sys_days{std::chrono::year{tm.tm_year + 1900} /
                              std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)} /
                              std::chrono::day{static_cast<unsigned>(tm.tm_mday)}} +
        std::chrono::days{days};
    const std::chrono::year_month_day ymd{d};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02u%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return buf;
}

// A missing name gives nullopt, which parseSurveyQuery treats differently from a present but empty
// value; when a query repeats a name, multimap::find returns one of its values, not necessarily
// the first.
std::optional<std::string> param(const ApiRequest& r, const char* name) {
    auto it = r.params.find(name);
    if (it == r.params.end())
        return std::nullopt;
    return it->second;
}

// The answer for a call that did not succeed.
ApiResponse failure(const stat::CallResult& result) {
    // Maps the call status to an HTTP status: unreachable gives 503, serviceFailed gives 502 (or
    // 404 for the no-survey text), refused gives 400, and clientFailed gives 500; ok and any other
    // value end in a generic 500.
    switch (result.status) {
    case stat::CallStatus::ok:
        break;
    case stat::CallStatus::unreachable: {
        // The window's own box text, e.g. "[DELM_MOXEPRJ] TMAX Server를 찾을수 없습니다."
        const std::string& shown = CallMessages::last();
        return errorResponse(503, shown.empty() ? texts::internalError() : text::toUtf8(shown));
    }
    case stat::CallStatus::serviceFailed:
        if (result.reason == stat::noSurveyText())
            return errorResponse(404, texts::noSurvey());
        // Service reasons and box texts are CP949, so they are converted to UTF-8 before going
        // into the JSON error.
        return errorResponse(502, text::toUtf8(result.reason));
    case stat::CallStatus::refused:
        return errorResponse(400, text::toUtf8(result.reason));
    case stat::CallStatus::clientFailed: {
        const std::string& shown = CallMessages::last();
        return errorResponse(500, shown.empty() ? texts::internalError() : text::toUtf8(shown));
    }
    }
    return errorResponse(500, texts::internalError());
}

ApiResponse jsonBody(const stat::Json& doc) {
    ApiResponse out;
    out.body = doc.dump();
    return out;
}

// For example, key 20240301 with serial 7 and extension .csv gives MOXET250Q_20240301_7.csv.
// workDate has already passed isCalendarDate, so it is eight digits and cannot break the quoted
// header value.
ApiResponse download(std::string body, const char* contentType, const SurveyKey& key,
                     const char* extension) {
    ApiResponse out;
    out.contentType = contentType;
    out.body = std::move(body);
    out.headers.emplace_back("Content-Disposition",
                             "attachment; filename=\"MOXET250Q_" + key.workDate + "_" +
                                 std::to_string(key.workSeq) + extension + "\"");
    return out;
}

} // namespace

ApiResponse Api::surveys(const ApiRequest& r, const txclient::OperatorIdentity& who) const {
    const SurveyQueryInput in{param(r, "by"), param(r, "from"), param(r, "to"), param(r, "state")};
    // By default the search covers the last thirty days up to today, both as local dates.
    auto parsed = parseSurveyQuery(in, localDate(-30), localDate(0));
    if (auto* refusal = std::get_if<Refusal>(&parsed))
        return errorResponse(400, refusal->message);
    const SurveyQuery& q = std::get<SurveyQuery>(parsed);
    stat::SurveySearch search{q.kind, q.from, q.to, q.state};
    std::vector<stat::SurveyRow> rows;
    // Clears the thread's box text so that failure() can report only what searchSurveys itself
    // raised.
    CallMessages::clear();
    if (auto result = stat::searchSurveys(search, rows, &who);
        result.status != stat::CallStatus::ok)
        return failure(result);
    return jsonBody(stat::surveysJson(rows));
}

ApiResponse Api::survey(const std::string& workDate, const std::string& serial,
                        const std::string& what, const txclient::OperatorIdentity& who) const {
    auto parsed = parseSurveyKey(workDate, serial);
    if (auto* refusal = std::get_if<Refusal>(&parsed))
        return errorResponse(400, refusal->message);
    const SurveyKey& key = std::get<SurveyKey>(parsed);
    CallMessages::clear();

    // `what` is the last path segment. criteria needs a single call. Every other value calls
    // inquire first, including unknown names, which get their 404 only after that call succeeds.
    if (what == "criteria") {
        stat::Criteria c;
        if (auto result = stat::loadCriteria(key.workDate, key.workSeq, c, &who);
            result.status != stat::CallStatus::ok)
            return failure(result);
        return jsonBody(stat::criteriaJson(c, key.workSeq, stat::nameCriteria(c, codeLists_)));
    }

    stat::Statistics s;
    if (auto result = stat::inquire(key.workDate, key.workSeq, s, &who);
        result.status != stat::CallStatus::ok)
        return failure(result);
    if (what == "statistics.xlsx") {
        // The workbook shows the criteria too: a second call, as moxe-stat --xlsx makes.
        stat::Criteria c;
        if (auto result = stat::loadCriteria(key.workDate, key.workSeq, c, &who);
            result.status != stat::CallStatus::ok)
            return failure(result);
        return download(shared::StatisticsXlsxBytes(
                            stat::statisticsWorkbook(c, stat::nameCriteria(c, codeLists_), s)),
                        "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", key,
                        ".xlsx");
    }
    // Plain statistics use the web's own JSON form, while criteria and the survey list reuse the
    // stat JSON builders.
    if (what == "statistics") {
        ApiResponse out;
        out.body = web::statisticsJson(s);
        return out;
    }
    if (what == "statistics.csv")
        return download(stat::statisticsCsv(s), "text/csv; charset=utf-8", key, ".csv");
    if (what == "statistics.slk")
        return download(stat::statisticsSylk(s), "application/x-sylk", key, ".slk");
    return errorResponse(404, texts::noSuchPath());
}

} // namespace moxe::web
