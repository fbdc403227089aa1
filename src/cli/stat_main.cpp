// moxe-stat: the survey statistics on the command line, through the same client code and the
// same standard call sequence as the window.
//   moxe-stat surveys [--by start|end] [--from YYYYMMDD] [--to YYYYMMDD] [--state all|Y|N]
//                     [--json]
//   moxe-stat criteria WORKDATE SERIAL [--json]
//   moxe-stat inquiry WORKDATE SERIAL [--json | --csv] [--sylk FILE] [--xlsx FILE]
//   moxe-stat query WORKDATE SERIAL
// Exit codes: 0 done, 1 a failed service or a refused input (the reason on standard error),
// 2 a usage error (a malformed date or number included), 3 the monitor cannot be reached.
// Output and messages are UTF-8.
//
// The monitor is found through the root's environment file (C:\WINDOWS\system32\tmax.env,
// i.e. <root>/drive_c/WINDOWS/system32/tmax.env). Like the window, the program reads its code
// tables from "..\data\", so it makes <root>/bin its working directory first; a relative
// --sylk or --xlsx FILE is resolved against the directory it was started in before that.
#include "cli/stat_criteria.h"
#include "cli/stat_json.h"
#include "cli/stat_services.h"
#include "cli/stat_texts.h"
#include "cli/table_output.h"
#include "platform/dialogs.h"
#include "platform/root.h"
#include "shared/code_table.h"
#include "shared/excel_export.h"
#include "shared/formatting.h"
#include "shared/statistics_xlsx.h"
#include "text/cp949.h"
#include "text/dates.h"
#include "txclient/operator_identity.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace {

using namespace moxe;
using namespace moxe::stat;
using moxe::cli::Align;
using moxe::cli::csvRecord;
using moxe::cli::renderTable;
namespace fs = std::filesystem;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitUnreachable = 3;

// Message boxes of the recipe and the component, one line each on standard error. The caption
// is left out when it is the application title, as it would only repeat the program's name.
class StatDialogs : public platform::DialogService {
public:
    void messageBox(std::string_view caption, std::string_view text, platform::MsgIcon) override {
        std::string line = "moxe-stat: ";
        if (caption != platform::applicationTitle() && !caption.empty())
            line += text::toUtf8(caption) + ": ";
        // The component breaks its box's lines with bare CRs: one blank on a terminal.
        bool lastWasBreak = false;
        for (char ch : text::toUtf8(text)) {
            bool isBreak = ch == '\r' || ch == '\n';
            if (isBreak && !lastWasBreak)
                line += ' ';
            else if (!isBreak)
                line += ch;
            lastWasBreak = isBreak;
        }
        line += '\n';
        std::fflush(stdout);
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
};

void out(const std::string& utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

void err(const std::string& utf8) {
    std::fflush(stdout);
    std::string line = "moxe-stat: " + utf8 + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string u8(std::string_view cp949) {
    return text::toUtf8(cp949);
}

// The exit code for a call that did not succeed, after saying why.
int failed(const CallResult& r) {
    switch (r.status) {
    case CallStatus::ok:
        return 0;
    case CallStatus::unreachable:
        err(u8(texts().unreachableHint));
        return kExitUnreachable;
    case CallStatus::serviceFailed:
        err(u8(texts().serviceError) + ": " + u8(r.reason));
        return kExitFailed;
    case CallStatus::refused:
        err(u8(r.reason));
        return kExitFailed;
    case CallStatus::clientFailed:
        return kExitFailed; // the recipe has said why
    }
    return kExitFailed;
}

// ---- dates ----

// A date of the command line: eight digits naming a real calendar day.
std::string checkDate(const std::string& s) {
    if (text::parseYyyymmdd(s))
        return {};
    return "'" + s + "'" + u8(texts().notDate);
}

// ---- surveys ----

struct SurveysArgs {
    std::string by = "start";
    std::optional<std::string> from, to;
    std::string state = "all";
    bool json = false;
};

int surveys(const SurveysArgs& a) {
    const std::chrono::sys_days today = text::localToday();
    SurveySearch s;
    s.kind = a.by == "end" ? "1" : "0";
    s.from = a.from ? *a.from : text::yyyymmdd(today - std::chrono::days{30});
    s.to = a.to ? *a.to : text::yyyymmdd(today);
    s.state = a.state == "Y" ? "Y" : a.state == "N" ? "N" : "*";

    std::vector<SurveyRow> rows;
    if (CallResult r = searchSurveys(s, rows); r.status != CallStatus::ok)
        return failed(r);

    const StatTexts& t = texts();
    if (a.json) {
        out(surveysJson(rows).dump(2) + "\n");
        return 0;
    }

    const std::string& state = s.state == "Y" ? t.inProgress : s.state == "N" ? t.finished : t.all;
    out(u8((s.kind == "1" ? t.byEnd : t.byStart) + " " + shared::DashByLength(s.from) + " ~ " +
           shared::DashByLength(s.to) + ", " + state) +
        "\n\n");
    std::vector<std::vector<std::string>> table{
        {t.seq, t.workDate, t.workSeq, t.dateBasis, t.startDate, t.endDate, t.progress, t.topic}};
    int seq = 1;
    for (const SurveyRow& r : rows)
        table.push_back({std::to_string(seq++), r.workDate, std::to_string(r.workSeq),
                         r.dateBasisName, shared::DashByLength(r.startDate),
                         shared::DashByLength(r.endDate), r.progress, r.topic});
    out(renderTable(table, {Align::right, Align::left, Align::right}));
    out("\n" + std::to_string(rows.size()) + u8(t.surveysFound) + "\n");
    return 0;
}

// ---- criteria ----

int criteria(const std::string& workDate, std::int32_t workSeq, bool json) {
    Criteria c;
    if (CallResult r = loadCriteria(workDate, workSeq, c); r.status != CallStatus::ok)
        return failed(r);

    CodeLists lists;
    lists.load();
    for (const std::string& problem : lists.problems)
        err(u8(texts().codeTableWarning) + ": " + u8(problem));
    const CriteriaNames n = nameCriteria(c, lists);

    if (json) {
        out(criteriaJson(c, workSeq, n).dump(2) + "\n");
        return 0;
    }

    out(renderTable(criteriaRows(c, n, true), {}));
    return 0;
}

// ---- inquiry and query ----

struct InquiryArgs {
    bool json = false;
    bool csv = false;
    std::optional<fs::path> sylk;
    std::optional<fs::path> xlsx;
};

// The workbook of `moxe-stat inquiry --xlsx`: the window's title, the survey's criteria as
// the window shows them, the grid. Raises as shared::WriteStatisticsXlsx.
CallResult writeXlsx(const fs::path& file, const std::string& workDate, std::int32_t workSeq,
                     const Statistics& s) {
    Criteria c;
    if (CallResult r = loadCriteria(workDate, workSeq, c); r.status != CallStatus::ok)
        return r;
    CodeLists lists;
    lists.load();
    shared::WriteStatisticsXlsx(file, statisticsWorkbook(c, nameCriteria(c, lists), s));
    return {};
}

int inquiry(const std::string& workDate, std::int32_t workSeq, const InquiryArgs& a) {
    Statistics s;
    if (CallResult r = inquire(workDate, workSeq, s); r.status != CallStatus::ok)
        return failed(r);

    // The file first: a failed export must not follow a table that looks like success.
    if (a.sylk) {
        GridTable cells(s.grid);
        try {
            shared::WriteSylkFile(*a.sylk, texts().exportTitle,
                                  static_cast<std::int32_t>(s.grid.size()), 11, cells);
        } catch (const std::exception& e) {
            err(a.sylk->string() + ": " + u8(e.what()));
            return kExitFailed;
        }
    }

    if (a.xlsx) {
        try {
            if (CallResult r = writeXlsx(*a.xlsx, workDate, workSeq, s); r.status != CallStatus::ok)
                return failed(r);
        } catch (const std::exception& e) {
            err(a.xlsx->string() + ": " + u8(e.what()));
            return kExitFailed;
        }
    }

    if (a.json)
        out(statisticsJson(s).dump(2) + "\n");
    else if (a.csv)
        out(statisticsCsv(s));
    else {
        std::vector<Align> align(11, Align::right);
        align[0] = Align::left;
        out(renderTable(s.grid, align));
        out("\n" + u8(texts().inquiryDone) + "\n");
    }
    if (a.sylk)
        err(u8(texts().sylkWritten) + ": " + a.sylk->string());
    if (a.xlsx)
        err(u8(texts().xlsxWritten) + ": " + a.xlsx->string());
    return 0;
}

int query(const std::string& workDate, std::int32_t workSeq) {
    Statistics s;
    if (CallResult r = inquire(workDate, workSeq, s); r.status != CallStatus::ok)
        return failed(r);
    if (s.query.empty()) {
        err(u8(texts().noQuery));
        return 0;
    }
    out(u8(s.query) + "\n");
    return 0;
}

// Output that could not be written (a full disk, a closed pipe) is a failure, not a success.
int finish(int code) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::string line = "moxe-stat: " + u8(texts().outputFailed) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        return code == 0 ? kExitFailed : code;
    }
    return code;
}

void addKey(CLI::App* cmd, std::string& workDate, std::int32_t& workSeq) {
    cmd->add_option("WORKDATE", workDate, "설문의 작업일자 (YYYYMMDD)")
        ->required()
        ->check(CLI::Validator(checkDate, "YYYYMMDD"));
    cmd->add_option("SERIAL", workSeq, "설문의 작업일련번호")
        ->required()
        ->check(CLI::Range(0, INT32_MAX));
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"설문결과 통계 조회 (연령): 설문 목록, 설문 조건, 연령대별 통계, 엑셀(SYLK) "
                 "파일을 moxe-monitor에서 가져옵니다"};
    app.name("moxe-stat");
    app.require_subcommand(1);
    app.footer("끝 코드: 0 성공, 1 서비스 실패 또는 거부된 입력, 2 사용법 오류, 3 moxe-monitor에 "
               "닿지 못함.\n설치 폴더의 drive_c/WINDOWS/system32/tmax.env (moxe-monitor "
               "--write-env가 씀)로 moxe-monitor를 찾습니다.");

    SurveysArgs sa;
    auto* surveysCmd = app.add_subcommand(
        "surveys", "설문 목록 (기본: 설문시작일 기준 오늘 30일 전부터 오늘까지, 전체)");
    surveysCmd->add_option("--by", sa.by, "일자 기준: start 설문시작일, end 설문종료일")
        ->check(CLI::IsMember({"start", "end"}));
    surveysCmd->add_option("--from", sa.from, "첫 날 (YYYYMMDD, 그 날 포함; 빈 값은 제한 없음)")
        ->check(CLI::Validator(
            [](std::string& s) { return s.empty() ? std::string() : checkDate(s); }, "YYYYMMDD"));
    surveysCmd->add_option("--to", sa.to, "끝 날 (YYYYMMDD, 그 날 포함; 빈 값은 제한 없음)")
        ->check(CLI::Validator(
            [](std::string& s) { return s.empty() ? std::string() : checkDate(s); }, "YYYYMMDD"));
    surveysCmd->add_option("--state", sa.state, "진행상태: all 전체, Y 진행중, N 설문완료")
        ->check(CLI::IsMember({"all", "Y", "N"}));
    surveysCmd->add_flag("--json", sa.json, "JSON으로 (UTF-8)");

    std::string workDate;
    std::int32_t workSeq = 0;
    bool criteriaAsJson = false;
    auto* criteriaCmd =
        app.add_subcommand("criteria", "설문 조건: 대상자, 연령대, 지역, 사업자, 분실폰, 기간");
    addKey(criteriaCmd, workDate, workSeq);
    criteriaCmd->add_flag("--json", criteriaAsJson, "JSON으로 (UTF-8)");

    InquiryArgs ia;
    std::optional<std::string> sylk;
    auto* inquiryCmd = app.add_subcommand(
        "inquiry", "연령대별 통계: 창의 표 그대로 (머리 행, 문항, 천 단위 쉼표)");
    addKey(inquiryCmd, workDate, workSeq);
    auto* jsonFlag = inquiryCmd->add_flag(
        "--json", ia.json, "JSON으로: {\"header\": [...], \"rows\": [[...], ...], \"query\": ...}");
    auto* csvFlag = inquiryCmd->add_flag("--csv", ia.csv, "CSV로 (UTF-8, RFC 4180, CR LF)");
    jsonFlag->excludes(csvFlag);
    inquiryCmd
        ->add_option("--sylk", sylk,
                     "창의 엑셀 버튼과 같은 SYLK 파일을 FILE에 씁니다 (CP949, CR LF)")
        ->type_name("FILE")
        ->check(CLI::Validator(
            [](std::string& s) { return s.empty() ? u8(texts().emptyFileName) : std::string(); },
            "FILE"));

    std::optional<std::string> xlsx;
    inquiryCmd
        ->add_option("--xlsx", xlsx,
                     "통계를 XLSX 파일로 FILE에 씁니다: 제목, 설문 조건, 숫자 건수, 비율 시트")
        ->type_name("FILE")
        ->check(CLI::Validator(
            [](std::string& s) { return s.empty() ? u8(texts().emptyFileName) : std::string(); },
            "FILE"));

    auto* queryCmd = app.add_subcommand("query", "통계를 낸 쿼리 문장");
    addKey(queryCmd, workDate, workSeq);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? 0 : kExitUsage;
    }

    static StatDialogs dialogs;
    platform::setDialogs(&dialogs);
    platform::setApplicationTitle(texts().exportTitle);
    txclient::assignOperatorIdentity();

    try {
        if (sylk)
            ia.sylk = fs::absolute(*sylk);
        if (xlsx)
            ia.xlsx = fs::absolute(*xlsx);
        // The code tables are "..\data\" from the working directory, as for the window.
        std::error_code ec;
        fs::current_path(platform::systemRoot() / "bin", ec);

        if (*surveysCmd)
            return finish(surveys(sa));
        if (*criteriaCmd)
            return finish(criteria(workDate, workSeq, criteriaAsJson));
        if (*inquiryCmd)
            return finish(inquiry(workDate, workSeq, ia));
        return finish(query(workDate, workSeq));
    } catch (const std::exception& e) {
        err(u8(e.what()));
        return finish(kExitFailed);
    }
}
