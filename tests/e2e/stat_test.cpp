// moxe-stat against a real moxe-monitor over a database imported by moxe-admin, all in one
// temporary installation: the grid as the window shows it (JSON, CSV, table), the SYLK file,
// the survey list and criteria, the query text and the exit codes.
#include "e2e_data.h"
#include "e2e_support.h"
#include "text/cp949.h"
#include "xlsx_reader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace moxe::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

class StatSession : public testing::Test {
protected:
    static void SetUpTestSuite() { served_ = new ServedData; }
    static void TearDownTestSuite() {
        delete served_;
        served_ = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(served_->monitor->address().empty()) << "moxe-monitor did not start";
    }

    static RunResult stat(const std::vector<std::string>& args, const fs::path& workDir = {}) {
        return served_->root.stat(args, workDir);
    }
    // A successful run's standard output parsed as JSON.
    static Json statJson(const std::vector<std::string>& args) {
        RunResult r = stat(args);
        EXPECT_EQ(r.code, 0) << r.err;
        return Json::parse(r.out);
    }

    static ServedData* served_;
};

ServedData* StatSession::served_ = nullptr;

TEST_F(StatSession, InquiryJsonHoldsTheGridAsTheWindowShowsItAndTheQuery) {
    Json doc = statJson({"inquiry", "20240105", "1", "--json"});
    ASSERT_EQ(doc["header"], Json(expectedGrid().front()));
    Grid rows(expectedGrid().begin() + 1, expectedGrid().end());
    EXPECT_EQ(doc["rows"], Json(rows));
    EXPECT_NE(doc["query"].get<std::string>().find("SELECT"), std::string::npos);

    // The query command prints the same text.
    RunResult q = stat({"query", "20240105", "1"});
    EXPECT_EQ(q.code, 0) << q.err;
    EXPECT_EQ(q.out, doc["query"].get<std::string>() + "\n");

    // A survey without respondents still lists every answer, zeros included.
    Json old = statJson({"inquiry", "20231101", "7", "--json"});
    Json zeros = Json::array();
    for (int i = 0; i < 10; ++i)
        zeros.push_back("0");
    ASSERT_EQ(old["rows"].size(), 3u);
    EXPECT_EQ(old["rows"][0][0], "1.다시 이용하시겠습니까? - 예");
    EXPECT_EQ(old["rows"][2][0], "합계");
    for (const Json& row : old["rows"])
        EXPECT_EQ(Json(std::vector<Json>(row.begin() + 1, row.end())), zeros);
}

TEST_F(StatSession, InquiryCsvQuotesLabelsAndCountsWithCommas) {
    RunResult r = stat({"inquiry", "20240105", "1", "--csv"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, ",10대,20대,30대,40대,50대,60대,70대,80대,90대,합계\r\n"
                     "1.서비스에 만족하십니까? - 만족,0,\"1,234\",0,0,0,0,0,0,0,\"1,236\"\r\n"
                     "1.서비스에 만족하십니까? - 불만족,1,0,0,0,0,0,0,0,1,2\r\n"
                     "\"2.반환 절차는 \"\"쉬웠\"\"습니까, 어려웠습니까? - 쉬웠다\","
                     "1,0,0,0,0,0,0,0,1,2\r\n"
                     "\"2.반환 절차는 \"\"쉬웠\"\"습니까, 어려웠습니까? - 어려웠다\","
                     "0,0,0,0,0,0,0,0,0,0\r\n"
                     "합계,1,\"1,234\",0,0,0,0,0,0,1,\"1,238\"\r\n");
}

// The SYLK file as the window's spreadsheet button writes it: header record, the title in
// row 1, the grid from sheet row 4 (grid row + 4, column + 1), the end record; CP949, CR LF.
TEST_F(StatSession, SylkFileHasTheWindowsExportBytes) {
    std::string expected = "ID;PWXL;N;E\r\nC;Y1;X1;K\"" +
                           text::fromUtf8("설문결과 통계 조회 (연령)(MOXET250Q)") + "\"\r\n";
    const Grid& g = expectedGrid();
    for (std::size_t row = 0; row < g.size(); ++row)
        for (std::size_t col = 0; col < g[row].size(); ++col)
            expected += "C;Y" + std::to_string(row + 4) + ";X" + std::to_string(col + 1) + ";K\"" +
                        text::fromUtf8(g[row][col]) + "\"\r\n";
    expected += "E\r\n";

    // A relative FILE is the caller's, although moxe-stat works in <root>/bin.
    TempDir work;
    RunResult r = stat({"inquiry", "20240105", "1", "--sylk", "stats.slk"}, work.path());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(readFile(work.path() / "stats.slk"), expected);
    EXPECT_NE(r.err.find((work.path() / "stats.slk").string()), std::string::npos) << r.err;

    // A file that cannot be written is a failure with its reason.
    RunResult bad =
        stat({"inquiry", "20240105", "1", "--sylk", (work.path() / "no" / "x.slk").string()});
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("x.slk"), std::string::npos) << bad.err;
}

TEST_F(StatSession, XlsxFileHoldsTheGridAsNumbersWithTheCriteria) {
    TempDir work;
    RunResult r = stat({"inquiry", "20240105", "1", "--xlsx", "stats.xlsx"}, work.path());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find((work.path() / "stats.xlsx").string()), std::string::npos) << r.err;
    Json doc = readXlsx(work.path() / "stats.xlsx");
    ASSERT_TRUE(doc.is_object());
    const Json& sheet = doc["sheets"][0];
    EXPECT_EQ(xlsxCell(sheet, 1, 1)["value"], "설문결과 통계 조회 (연령)(MOXET250Q)");

    // The criteria by name, as the window shows them; the grid below its header row.
    std::string texts;
    int header = 0;
    for (const Json& c : sheet["cells"]) {
        if (c["type"] == "s")
            texts += c["value"].get<std::string>() + "\n";
        if (c["value"] == "10대")
            header = c["row"].get<int>();
    }
    for (const char* expected :
         {"설문주제: 분실폰 찾기, \"빠른\" 만족도 조사", "대상자구분: 상담원",
          "연령대구분: 20대 ~ 50대", "지역구분: 서울", "일자기준: 입고일자기준"})
        EXPECT_NE(texts.find(expected), std::string::npos) << expected << "\n" << texts;
    ASSERT_GT(header, 1);
    const Grid& g = expectedGrid();
    for (std::size_t row = 1; row < g.size(); ++row) {
        int at = header + static_cast<int>(row);
        EXPECT_EQ(xlsxCell(sheet, at, 1)["value"], g[row][0]);
        for (std::size_t col = 1; col < 11; ++col) {
            std::string shown = g[row][col];
            std::erase(shown, ',');
            Json cell = xlsxCell(sheet, at, static_cast<int>(col) + 1);
            EXPECT_EQ(cell["type"], "n") << row << "," << col;
            EXPECT_EQ(cell["value"], std::stoll(shown)) << row << "," << col;
        }
    }

    // A file that cannot be written is a failure with its reason.
    RunResult bad =
        stat({"inquiry", "20240105", "1", "--xlsx", (work.path() / "no" / "x.xlsx").string()});
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("x.xlsx"), std::string::npos) << bad.err;
}

// Terminal columns of a UTF-8 line whose only wide characters are Hangul syllables: their
// CP949 bytes.
std::size_t columns(const std::string& utf8) {
    return text::fromUtf8(utf8).size();
}

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

TEST_F(StatSession, InquiryTableAlignsHangulLabelsAndCounts) {
    RunResult r = stat({"inquiry", "20240105", "1"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> l = lines(r.out);
    ASSERT_EQ(l.size(), 8u) << r.out; // header, five rows, a blank line, the status
    // Every column right-aligned but the first: all table lines end in the same column.
    for (std::size_t i = 1; i < 6; ++i)
        EXPECT_EQ(columns(l[i]), columns(l[0])) << l[i];
    EXPECT_EQ(l[0].substr(l[0].size() - 6), "합계");
    EXPECT_EQ(l[1].rfind("1.서비스에 만족하십니까? - 만족  ", 0), 0u) << l[1];
    EXPECT_EQ(l[1].substr(l[1].size() - 5), "1,236");
    EXPECT_EQ(l[7], "조회 되었습니다.");
}

TEST_F(StatSession, SurveysSelectByDateKindRangeAndState) {
    // Defaults: by start date, the last 30 days, all states.
    Json recent = statJson({"surveys", "--json"});
    ASSERT_EQ(recent["surveys"].size(), 1u) << recent.dump();
    EXPECT_EQ(recent["surveys"][0], (Json{{"work_date", "20240105"},
                                          {"work_seq", 1},
                                          {"date_basis_code", "2"},
                                          {"date_basis", "입고일자기준"},
                                          {"start_date", kRecentStart},
                                          {"end_date", kRecentEnd},
                                          {"progress", "진행중"},
                                          {"topic", "분실폰 찾기, \"빠른\" 만족도 조사"}}));

    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> workDates;
    };
    const std::vector<Case> cases = {
        {{"--from", "20000101", "--to", "20991231"}, {"20240105", "20231101"}},
        {{"--from", "", "--to", ""}, {"20240105", "20231101"}},
        {{"--from", "20000101", "--to", "20991231", "--state", "N"}, {"20231101"}},
        {{"--from", "20000101", "--to", "20991231", "--state", "Y"}, {"20240105"}},
        {{"--by", "end", "--from", localDate(-45), "--to", localDate(-35)}, {"20231101"}},
        {{"--by", "start", "--from", localDate(-45), "--to", localDate(-35)}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"surveys", "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Json doc = statJson(args);
        std::vector<std::string> got;
        for (const Json& s : doc["surveys"])
            got.push_back(s["work_date"]);
        EXPECT_EQ(got, c.workDates) << testing::PrintToString(c.args);
    }

    RunResult plain = stat({"surveys", "--from", "20000101", "--to", "20991231"});
    ASSERT_EQ(plain.code, 0) << plain.err;
    EXPECT_NE(plain.out.find(dashed(kOldStart) + "  " + dashed(kOldEnd) + "  설문완료"),
              std::string::npos)
        << plain.out;
    EXPECT_NE(plain.out.find("2건이 조회 되었습니다."), std::string::npos) << plain.out;
}

TEST_F(StatSession, CriteriaShowNamesFromTheCodeTables) {
    RunResult r = stat({"criteria", "20240105", "1"});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* expected :
         {"분실폰 찾기, \"빠른\" 만족도 조사", "상담원 (2)", "20대 (20) ~ 50대 (50)", "서울 (01)",
          "다라텔레콤 (02)", "스마트폰 (01)", "입고일자기준 (2)"})
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
    EXPECT_NE(r.out.find(dashed(kRecentStart) + " ~ " + dashed(kRecentEnd)), std::string::npos);

    // The all-entry "전체" stands for the asterisk codes; target 6 is the sixth group.
    Json old = statJson({"criteria", "20231101", "7", "--json"});
    EXPECT_EQ(old["target"], (Json{{"code", "6"}, {"name", "제휴수리점"}}));
    for (const char* key : {"age_from", "age_to", "region", "carrier", "lost_phone"})
        EXPECT_EQ(old[key], (Json{{"code", "**"}, {"name", "전체"}})) << key;
    EXPECT_EQ(old["handset_released"], false);
    EXPECT_EQ(old["gift_given"], true);
    EXPECT_EQ(old["date_basis"], (Json{{"code", "1"}, {"name", "현재일자기준"}}));
    EXPECT_EQ(old["start_date"], kOldStart);
}

TEST_F(StatSession, ExitCodesSayWhatWentWrong) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string inErr; // a piece of the reason on standard error
    };
    const std::vector<Case> cases = {
        {{"inquiry", "20240105", "99"}, 1, "해당 설문이 없습니다."},
        {{"criteria", "20240105", "99"}, 1, "해당 설문이 없습니다."},
        {{"query", "20991231", "1"}, 1, "해당 설문이 없습니다."},
        {{"inquiry", "2024015", "1"}, 2, "날짜가 아닙니다"},
        {{"inquiry", "20240230", "1"}, 2, "날짜가 아닙니다"},
        {{"surveys", "--from", "2024-01-01"}, 2, "날짜가 아닙니다"},
        {{"criteria", "20240105", "-1"}, 2, "SERIAL"},
        {{"criteria", "20240105"}, 2, "SERIAL"},
        {{"inquiry", "20240105", "1", "--json", "--csv"}, 2, "excludes"},
        {{"surveys", "--state", "X"}, 2, "--state"},
        {{"frobnicate"}, 2, ""},
        {{}, 2, ""},
    };
    for (const Case& c : cases) {
        RunResult r = stat(c.args);
        EXPECT_EQ(r.code, c.code) << testing::PrintToString(c.args) << "\n" << r.err;
        EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << testing::PrintToString(c.args);
    }
    RunResult help = stat({"inquiry", "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("--sylk"), std::string::npos);
}

// Without a monitor: first no environment file at all, then one that names a port where the
// monitor has stopped. Either way exit code 3 and the recipe's message, never a hang.
TEST(StatWithoutMonitor, ExitsWithThreeAndSaysWhy) {
    InstalledRoot root;
    TempDir import;
    writeFile(import.path() / "operators.csv", "user_id,name,org_code\n7059,가나다,DELM\n");
    root.admin({"init"});
    root.admin({"import", import.path().string()});
    RunResult none = root.stat({"surveys"});
    EXPECT_EQ(none.code, 3) << none.err;
    EXPECT_NE(none.err.find("[] TMAX Server를 찾을수 없습니다."), std::string::npos) << none.err;
    EXPECT_NE(none.err.find("moxe-monitor"), std::string::npos) << none.err;

    Monitor monitor(root);
    ASSERT_FALSE(monitor.address().empty());
    EXPECT_EQ(root.stat({"surveys"}).code, 0);
    EXPECT_EQ(monitor.stop(), 0);
    RunResult gone = root.stat({"inquiry", "20240105", "1", "--json"});
    EXPECT_EQ(gone.code, 3) << gone.err;
    EXPECT_NE(gone.err.find("[DELM_MOXEPRJ] TMAX Server를 찾을수 없습니다."), std::string::npos)
        << gone.err;
    EXPECT_EQ(gone.out, "");
}

// The secure link as an operator meets it: the root's own certificate works and is named in
// the monitor's log; a desk whose certificate another authority signed gets exit code 3, the
// recipe's message and the reason, and nothing of the data; a monitor for the network refuses
// to start in plain TCP and names the setting that would allow it.
TEST(StatOverTls, TheRootsCertificatePassesAStrangersIsRefused) {
    InstalledRoot root;
    TempDir import;
    writeImport(import.path());
    root.admin({"init"});
    root.admin({"import", import.path().string()});
    root.makePki();
    Monitor monitor(root, true);
    ASSERT_FALSE(monitor.address().empty());
    const std::string env = readFile(root.path() / "drive_c" / "WINDOWS" / "system32" / "tmax.env");
    EXPECT_NE(env.find("TMAX_TLS_CERT=C:\\WINDOWS\\system32\\tmax-tls\\client.crt"),
              std::string::npos)
        << env;
    RunResult good = root.stat({"criteria", "20240105", "1", "--json"});
    EXPECT_EQ(good.code, 0) << good.err;

    const fs::path other = root.path() / "other";
    root.admin({"pki", "init", other.string()});
    root.admin({"pki", "issue", other.string(), "client", "--client"});
    const fs::path desk = root.path() / "drive_c" / "WINDOWS" / "system32" / "tmax-tls";
    for (const char* file : {"client.crt", "client.key"})
        fs::copy_file(other / file, desk / file, fs::copy_options::overwrite_existing);
    RunResult refused = root.stat({"criteria", "20240105", "1", "--json"});
    EXPECT_EQ(refused.code, 3) << refused.err;
    EXPECT_NE(refused.err.find("[DELM_MOXEPRJ] TMAX Server를 찾을수 없습니다."), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("it is not signed by the monitor's client CA"), std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.out, "");

    EXPECT_EQ(monitor.stop(), 0);
    const std::string log = readFile(root.path() / "var" / "monitor.log");
    EXPECT_NE(log.find("service=MOXET110P function=S02 subject=20240105-1 result=OK"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("cert=CN=client,O=moxe"), std::string::npos) << log;
    EXPECT_NE(log.find("client certificate refused"), std::string::npos) << log;

    RunResult open =
        runProgram(root.program("moxe-monitor"), {"--listen", "0.0.0.0", "--port", "0"});
    EXPECT_EQ(open.code, 1);
    EXPECT_NE(open.err.find("AllowPlaintext=yes"), std::string::npos) << open.err;
}

} // namespace
} // namespace moxe::test
