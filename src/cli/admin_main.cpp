// moxe-admin: creates the survey database, loads the demo data set, imports survey data from
// CSV files and reports what a database holds.
//   moxe-admin [--db URL] init | demo [--responses N] | import DIR [--replace] | stats
//              | passwd ID [--random]
//   moxe-admin pki init DIR | pki issue DIR NAME (--server HOST... | --client)
// Exit codes: 0 done, 1 a refused input or a database failure (the reason on standard error),
// 2 a usage error. Output is UTF-8.
#include "cli/admin_passwd.h"
#include "cli/admin_pki.h"
#include "cli/table_output.h"
#include "cli/terminal_text.h"
#include "platform/root.h"
#include "store/csv_import.h"
#include "store/demo.h"
#include "store/messages.h"
#include "store/schema.h"
#include "store/stats.h"
#include "text/cp949.h"
#include "text/dates.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace {

using namespace moxe;

using cli::grouped;
using cli::terminalSafe;

// Progress of long loads on standard error: rewritten in place on a terminal, a line per
// million rows otherwise.
class Progress {
public:
    // Decided once: whether standard error is a terminal chooses, for the whole load, between
    // rewriting one line and printing whole lines.
    Progress() : tty_(isatty(STDERR_FILENO) != 0) {}
    void operator()(const store::ImportCounts& c) {
        std::int64_t rows = c.respondents + c.responses;
        // Off a terminal, a line is written only when the total enters a new million. With last_
        // at 999,500 and rows at 1,000,200, 0 differs from 1 and the line is printed. A total
        // under a million never prints, since last_ starts at 0.
        if (!tty_ && rows / 1000000 == last_ / 1000000)
            return;
        last_ = rows;
        // On a terminal, "\r" returns to the line start, and two trailing spaces cover leftover
        // characters of a longer earlier report. Off a terminal, each report ends its own line.
        std::fprintf(stderr, "%s응답자 %s, 응답 %s%s", tty_ ? "\r" : "",
                     grouped(c.respondents).c_str(), grouped(c.responses).c_str(),
                     tty_ ? "  " : "\n");
        std::fflush(stderr);
        shown_ = true;
    }
    // Ends the rewritten line so that the summary printed after the load starts on a line of its
    // own; nothing is added when no report was shown.
    ~Progress() {
        if (tty_ && shown_)
            std::fputc('\n', stderr);
    }

private:
    bool tty_;
    bool shown_ = false;
    std::int64_t last_ = 0;
};

// One summary line of every count the loader reports, digits grouped; demo and import both print
// it.
std::string countsLine(const store::ImportCounts& c) {
    return "사용자 " + grouped(c.operators) + ", 설문 " + grouped(c.surveys) + " (바꾼 설문 " +
           grouped(c.replaced) + "), 문항 " + grouped(c.questions) + ", 답변 " +
           grouped(c.answers) + ", 응답자 " + grouped(c.respondents) + ", 응답 " +
           grouped(c.responses);
}

// Creates the database if needed and brings the schema up to date before loading, so demo works on
// a fresh URL without a prior init.
std::unique_ptr<store::Connection> openCreating(const std::string& url) {
    auto db = store::Connection::open(url, store::OpenMode::create);
    store::createSchema(*db);
    return db;
}

// Reports which outcome createSchema had; the final else is the case where the schema was already
// current.
int init(const std::string& url) {
    auto db = store::Connection::open(url, store::OpenMode::create);
    store::SchemaChange change = store::createSchema(*db);
    if (change == store::SchemaChange::created)
        std::cout << "설문 데이터베이스를 만들었습니다 (스키마 버전 " << store::kSchemaVersion
                  << ").\n";
    else if (change == store::SchemaChange::upgraded)
        std::cout << "설문 데이터베이스를 스키마 버전 " << store::kSchemaVersion
                  << "으로 올렸습니다; 자료는 그대로입니다.\n";
    else
        std::cout << "설문 데이터베이스가 이미 있습니다 (스키마 버전 " << store::kSchemaVersion
                  << "); 바꾼 것이 없습니다.\n";
    return 0;
}

// Fills the database with the demo data set, dated from the local day in o.today.
int demo(const std::string& url, std::int64_t responses) {
    auto db = openCreating(url);
    Progress progress;
    store::DemoOptions o;
    o.responses = responses;
    o.today = text::localToday();
    // The loader calls back with running counts; progress lives until demo returns, so it outlasts
    // loadDemo and its callbacks.
    o.progress = [&progress](const store::ImportCounts& c) {
        progress(c);
    };
    store::ImportCounts c = store::loadDemo(*db, o);
    std::cout << "예제 자료를 넣었습니다: " << countsLine(c) << "\n";
    cli::announceDemoPassword(*db);
    return 0;
}

int import(const std::string& url, const std::string& dir, bool replace) {
    // Unlike demo, import requires an existing database and neither creates nor upgrades the
    // schema here.
    auto db = store::Connection::open(url, store::OpenMode::existing);
    Progress progress;
    store::ImportOptions o;
    o.replace = replace;
    o.progress = [&progress](const store::ImportCounts& c) {
        progress(c);
    };
    // Either the whole directory is imported or, when r.ok is false, nothing is; the report then
    // carries the issues instead.
    store::ImportReport r = store::importDirectory(*db, dir, o);
    if (!r.ok) {
        // File names and reasons carry the files' own bytes: shown escaped, never acted on.
        for (const store::ImportIssue& i : r.issues) {
            std::cerr << terminalSafe(i.file);
            if (i.line > 0)
                std::cerr << ":" << i.line;
            std::cerr << ": " << terminalSafe(i.reason) << "\n";
        }
        // r.issues may list fewer entries than r.issueCount counts; the rest are only counted,
        // e.g. 120 issues with 100 listed adds a line for 20 more.
        if (r.issueCount > static_cast<std::int64_t>(r.issues.size()))
            std::cerr << "... 그 밖에 "
                      << grouped(r.issueCount - static_cast<std::int64_t>(r.issues.size()))
                      << "건\n";
        std::cerr << "가져오지 않았습니다: 문제 " << grouped(r.issueCount)
                  << "건. 데이터베이스는 바뀌지 않았습니다.\n";
        // A refused import exits with 1, the same code as a database failure.
        return 1;
    }
    std::cout << "가져왔습니다: " << countsLine(r.counts) << "\n";
    return 0;
}

int stats(const std::string& url) {
    auto db = store::Connection::open(url, store::OpenMode::existing);
    store::DatabaseStats s = store::databaseStats(*db);
    std::cout << "데이터베이스: " << s.engine << ", 스키마 버전 " << s.schemaVersion << "\n"
              << "사용자 " << grouped(s.operators) << "\n"
              << "설문 " << grouped(s.surveys) << " (진행중 " << grouped(s.inProgress)
              << ", 설문완료 " << grouped(s.surveys - s.inProgress) << ")\n"
              << "문항 " << grouped(s.questions) << ", 답변 " << grouped(s.answers) << "\n"
              << "응답자 " << grouped(s.respondents) << ", 응답 " << grouped(s.responses) << "\n";
    // With no surveys there is no table, only the totals above.
    if (s.latest.empty())
        return 0;
    std::cout << "\n최근 설문 " << s.latest.size() << "건 (시작일자 순)\n";
    // moxe-stat's tables take CP949 cells, as the services give them; the database's texts
    // are UTF-8 that CP949 holds (the import refuses anything else).
    std::vector<std::vector<std::string>> table{
        {"작업일자", "번호", "시작일자", "종료일자", "상태", "문항", "응답자", "설문주제"}};
    // Topics come from imported files and pass through terminalSafe before the CP949 conversion;
    // the other cells are dates, numbers and fixed words.
    for (const store::SurveyStats& v : s.latest)
        table.push_back({v.workDate, std::to_string(v.workSeq), v.startDate, v.endDate,
                         v.inProgress ? "진행중" : "설문완료", std::to_string(v.questions),
                         grouped(v.respondents), terminalSafe(v.topic)});
    for (auto& row : table)
        for (std::string& cell : row)
            cell = text::fromUtf8(cell);
    using cli::Align;
    // One alignment per column, eight to match the header's eight cells; the number and count
    // columns align right.
    std::cout << cli::renderTable(table, {Align::left, Align::right, Align::left, Align::left,
                                          Align::left, Align::right, Align::right, Align::left});
    // s.latest can hold fewer surveys than s.surveys counts; the number left out follows the
    // table.
    if (s.surveys > static_cast<std::int64_t>(s.latest.size()))
        std::cout << "... 그 밖에 "
                  << grouped(s.surveys - static_cast<std::int64_t>(s.latest.size())) << "건\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"설문 데이터베이스 관리: 만들기, 예제 자료, CSV 가져오기, 현황"};
    app.name("moxe-admin");
    std::string url;
    app.add_option("--db", url,
                   "데이터베이스: sqlite:PATH 또는 postgresql://... "
                   "(기본: sqlite:<root>/var/moxe.db)");
    // Exactly one subcommand must be given, so after a successful parse get_subcommands() has one
    // entry for front() to return.
    app.require_subcommand(1);
    app.add_subcommand("init", "스키마만 만듭니다");
    auto* demoCmd =
        app.add_subcommand("demo", "예제 사용자와 설문을 넣습니다 (빈 데이터베이스에만)");
    // The default applies when --responses is absent; CLI::Range turns any value outside 0 to one
    // billion into a parse error.
    std::int64_t responses = 200000;
    demoCmd->add_option("--responses", responses, "응답 수 (기본 200000)")
        ->check(CLI::Range(std::int64_t{0}, std::int64_t{1000000000}));
    auto* importCmd = app.add_subcommand("import", "폴더의 CSV 파일을 한 트랜잭션으로 가져옵니다");
    std::string dir;
    bool replace = false;
    importCmd->add_option("DIR", dir, "CSV 파일이 있는 폴더")->required();
    importCmd->add_flag("--replace", replace, "이미 있는 설문을 통째로 바꿉니다");
    app.add_subcommand("stats", "데이터베이스에 있는 것을 보여 줍니다");
    cli::PasswdCommand passwd;
    cli::addPasswdCommand(app, passwd);
    // The returned function reads the options pki parses, so it is called only after app.parse.
    const auto runPki = moxe::admin::addPkiCommand(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the help or the parse error and gives 0 for a help request; every other
        // parse failure becomes exit code 2.
        int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }
    // The default database is worked out only after parsing, so an explicit --db always takes
    // precedence over the system root.
    if (url.empty())
        url = "sqlite:" + (moxe::platform::systemRoot() / "var" / "moxe.db").string();
    try {
        // pki is dispatched first and returns before the database URL is used; its function
        // handles its own errors.
        const std::string cmd = app.get_subcommands().front()->get_name();
        if (cmd == "pki")
            return runPki();
        if (cmd == "init")
            return init(url);
        if (cmd == "demo")
            return demo(url, responses);
        if (cmd == "import")
            return import(url, dir, replace);
        if (cmd == "passwd")
            return cli::runPasswd(passwd, url);
        // stats is the only registered subcommand left at this point.
        return stats(url);
    } catch (const store::DbError& e) {
        // The engine's words go below the operator's, for whoever looks into the cause.
        std::cerr << "moxe-admin: " << store::msg::dbFailure(e.failure()) << "\n"
                  << "  원인: " << terminalSafe(e.what()) << "\n";
        // DbError is caught before std::exception, so database failures get the operator's message
        // from store::msg with the engine's text below it.
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "moxe-admin: " << terminalSafe(e.what()) << "\n";
        return 1;
    }
}
