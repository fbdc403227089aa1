// moxe-web against a real moxe-monitor over imported data, in one temporary installation: each
// endpoint gives what moxe-stat gives for the same survey, the downloads are moxe-stat's bytes,
// the session rules hold, bad input gets the right 4xx and the server keeps serving.
#include "web_support.h"
#include "xlsx_reader.h"

#include <csignal>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

namespace moxe::test {
namespace {

using Json = nlohmann::json;

// Runs moxe-web on one shared installation and checks its answers against moxe-stat run on the
// same root. SetUpTestSuite builds the data, gives 7059 a password and imports 7060 without one,
// writes a stub index page and then starts the web server. Tests that need other settings start
// their own WebServerProcess on the same root.
class WebApi : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Created once per suite and deleted in TearDownTestSuite, so every test shares one
        // installation, monitor and web server.
        served_ = new ServedData;
        installWeb(served_->root);
        setPassword(served_->root, "7059", kPassword);
        // The directory holds the CSV only for the import; afterwards 7060 exists as an operator
        // with no password, which the session tests use.
        TempDir more; // an operator who has no password
        writeFile(more.path() / "operators.csv", "user_id,name,org_code\n7060,라마바,DELM\n");
        served_->root.admin({"import", more.path().string()});
        // A stub page so the page routes have a file to serve.
        writeFile(served_->root.path() / "web" / "index.html", "<!doctype html><title>t</title>");
        web_ = new WebServerProcess(served_->root);
    }
    static void TearDownTestSuite() {
        delete web_;
        delete served_;
    }
    // Checked before each test: an empty address or URL means that process did not start, and the
    // test stops here with a clear message.
    void SetUp() override {
        ASSERT_FALSE(served_->monitor->address().empty()) << "moxe-monitor did not start";
        ASSERT_FALSE(web_->url().empty()) << "moxe-web did not start";
    }
    // Runs moxe-stat with the given arguments on the same root. A nonzero exit is reported with
    // its stderr, and stdout is parsed as JSON.
    static Json statJson(const std::vector<std::string>& args) {
        RunResult r = served_->root.stat(args);
        EXPECT_EQ(r.code, 0) << r.err;
        return Json::parse(r.out);
    }
    // The returned Browser carries the session of operator 7059, logged in with the suite's
    // password.
    static Browser loggedIn() {
        Browser b(*web_);
        EXPECT_EQ(b.login("7059", kPassword), 200);
        return b;
    }

    static ServedData* served_;
    static WebServerProcess* web_;
};

ServedData* WebApi::served_ = nullptr;
WebServerProcess* WebApi::web_ = nullptr;

TEST_F(WebApi, EachEndpointGivesWhatMoxeStatGives) {
    Browser b = loggedIn();
    struct Case {
        std::string path;
        std::vector<std::string> stat;
    };
    // The same two date strings go into the query and into moxe-stat's --from and --to.
    const std::string range = "from=" + localDate(-100) + "&to=" + localDate(100);
    // Each path is paired with the moxe-stat arguments that ask for the same thing. For example,
    // by=end&state=N with empty from and to becomes --by end --state N --from "" --to "".
    for (const Case& c : std::vector<Case>{
             {"/api/surveys", {"surveys", "--json"}},
             {"/api/surveys?by=end&state=N&from=&to=",
              {"surveys", "--by", "end", "--state", "N", "--from", "", "--to", "", "--json"}},
             {"/api/surveys?" + range + "&state=Y",
              {"surveys", "--from", localDate(-100), "--to", localDate(100), "--state", "Y",
               "--json"}},
             {"/api/surveys/20240105/1/criteria", {"criteria", "20240105", "1", "--json"}},
             {"/api/surveys/20231101/7/criteria", {"criteria", "20231101", "7", "--json"}},
             {"/api/surveys/20240105/1/statistics", {"inquiry", "20240105", "1", "--json"}},
             {"/api/surveys/20231101/7/statistics", {"inquiry", "20231101", "7", "--json"}}}) {
        auto r = b.get(c.path);
        ASSERT_TRUE(r) << c.path;
        ASSERT_EQ(r->status, 200) << c.path << " " << r->body;
        // Every JSON endpoint answers with exactly this type.
        EXPECT_EQ(r->get_header_value("Content-Type"), "application/json; charset=utf-8");
        Json web = Json::parse(r->body);
        // These keys exist only in the web's statistics answer. Erasing an absent key does
        // nothing, so the loop is harmless for the other endpoints.
        for (const char* extra : {"questions", "counts", "row_shares", "column_shares"})
            web.erase(extra);
        EXPECT_EQ(web, statJson(c.stat)) << c.path;
    }
}

TEST_F(WebApi, StatisticsCarryCountsAsNumbersAndBothShares) {
    Browser b = loggedIn();
    auto r = b.get("/api/surveys/20240105/1/statistics");
    ASSERT_TRUE(r && r->status == 200);
    Json doc = Json::parse(r->body);
    // One question number per row, with 0 for the last row.
    EXPECT_EQ(doc["questions"], Json({1, 1, 2, 2, 0}));
    // The counts are the grid's numbers, without the thousands commas.
    for (std::size_t row = 0; row < doc["rows"].size(); ++row)
        for (std::size_t b = 0; b < 10; ++b) {
            // Column 0 of a row is its label and columns 1 to 10 are the bands, so band b sits at
            // rows[row][b + 1]. "1,234" becomes 1234 once the commas go.
            std::string text = doc["rows"][row][b + 1];
            std::erase(text, ',');
            EXPECT_EQ(doc["counts"][row][b].get<std::int64_t>(), std::stoll(text)) << row;
        }
    // Row share: each band of the answer's total (1,234 of 1,236 are in their twenties).
    EXPECT_DOUBLE_EQ(doc["row_shares"][0][1].get<double>(), 100.0 * 1234 / 1236);
    // Index 9 is the row's total, so it is 100 % of itself. A row share is null when the answer's
    // total is zero.
    EXPECT_DOUBLE_EQ(doc["row_shares"][0][9].get<double>(), 100.0);
    EXPECT_TRUE(doc["row_shares"][3][0].is_null()); // an answer nobody gave
    // Column share: each answer of its question within a band.
    EXPECT_DOUBLE_EQ(doc["column_shares"][0][1].get<double>(), 100.0); // 20대: 1,234 of 1,234
    // The total column of the first answer: 1,236 of its question's 1,238.
    EXPECT_DOUBLE_EQ(doc["column_shares"][0][9].get<double>(), 100.0 * 1236 / 1238);
    EXPECT_DOUBLE_EQ(doc["column_shares"][1][0].get<double>(), 100.0);     // 10대: 1 of 1
    EXPECT_DOUBLE_EQ(doc["column_shares"][2][0].get<double>(), 100.0);     // question 2, 10대
    // A column share is null when the band has no answers for the question.
    EXPECT_TRUE(doc["column_shares"][0][2].is_null());                     // 30대: nobody
    // The row with question 0 is its own group, so its total is 100 % of that group.
    EXPECT_DOUBLE_EQ(doc["column_shares"].back()[9].get<double>(), 100.0); // a group of its own
}

TEST_F(WebApi, DownloadsAreMoxeStatsCsvAndTheWindowsSylkBytes) {
    Browser b = loggedIn();
    auto csv = b.get("/api/surveys/20240105/1/statistics.csv");
    ASSERT_TRUE(csv && csv->status == 200);
    EXPECT_EQ(csv->get_header_value("Content-Type"), "text/csv; charset=utf-8");
    // The file is named after MOXET250Q, the survey date and the survey number.
    EXPECT_EQ(csv->get_header_value("Content-Disposition"),
              "attachment; filename=\"MOXET250Q_20240105_1.csv\"");
    RunResult stat = served_->root.stat({"inquiry", "20240105", "1", "--csv"});
    ASSERT_EQ(stat.code, 0);
    // The CSV download must be byte for byte what moxe-stat prints.
    EXPECT_EQ(csv->body, stat.out);

    auto slk = b.get("/api/surveys/20240105/1/statistics.slk");
    ASSERT_TRUE(slk && slk->status == 200);
    EXPECT_EQ(slk->get_header_value("Content-Type"), "application/x-sylk");
    TempDir dir;
    const auto file = dir.path() / "x.slk";
    // moxe-stat writes SYLK to a file, so the download is compared with that file's bytes.
    ASSERT_EQ(served_->root.stat({"inquiry", "20240105", "1", "--sylk", file.string()}).code, 0);
    EXPECT_EQ(slk->body, readFile(file)); // the bytes of the window's 엑셀 button

    // The spreadsheet, read back by a reader of the format: the workbook moxe-stat writes,
    // with the counts as numbers.
    auto xlsx = b.get("/api/surveys/20240105/1/statistics.xlsx");
    ASSERT_TRUE(xlsx && xlsx->status == 200);
    EXPECT_EQ(xlsx->get_header_value("Content-Type"),
              "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    writeFile(dir.path() / "web.xlsx", xlsx->body);
    ASSERT_EQ(served_->root
                  .stat({"inquiry", "20240105", "1", "--xlsx", (dir.path() / "stat.xlsx").string()})
                  .code,
              0);
    // The two workbooks are compared as readXlsx reads them back, not as raw bytes.
    const Json book = readXlsx(dir.path() / "web.xlsx");
    ASSERT_TRUE(book.is_object());
    EXPECT_EQ(book, readXlsx(dir.path() / "stat.xlsx"));
    bool found = false;
    for (const Json& c : book["sheets"][0]["cells"])
        if (c["value"] == 1234) {
            EXPECT_EQ(c["type"], "n");
            found = true;
        }
    EXPECT_TRUE(found) << "the count 1,234 as a number";
}

TEST_F(WebApi, SessionRules) {
    // A server whose sessions end after one idle second and which throttles a user after three
    // failures; one browser walks through the rules in order, each step with the status that
    // must hold.
    TempDir dir;
    // One idle second ends a session, and three failures throttle a user.
    writeFile(dir.path() / "web.ini", "[Session]\nIdleSeconds=1\n[Login]\nMaxFailuresPerUser=3\n");
    // A separate server on the shared data; the shared server keeps its default limits.
    WebServerProcess web(served_->root, {"--config", (dir.path() / "web.ini").string()});
    ASSERT_FALSE(web.url().empty());
    // One Browser for every step, so its token and Origin carry from step to step and the order
    // matters.
    Browser b(web);
    struct Step {
        const char* what;
        std::function<int()> act;
        int status;
    };
    auto get = [&b](const char* path) {
        return [&b, path] {
            auto r = b.get(path);
            return r ? r->status : -1;
        };
    };
    // The live session's token, kept to show the server refuses it after logout even when sent
    // again.
    std::string kept;
    // Failed logins get 401, including 7060, who has no password to match. A login with a foreign
    // Origin or none gets 403, GET gets 405 and a form body 415. After three failures, even the
    // right password gets 429.
    for (const Step& s : std::vector<Step>{
             {"no cookie", get("/api/surveys"), 401},
             {"no cookie, a download", get("/api/surveys/20240105/1/statistics.csv"), 401},
             {"no cookie, the session", get("/api/session"), 401},
             {"a made-up token",
              [&] {
                  // 64 characters, but a token the server never issued.
                  b.token = std::string(64, 'a');
                  return get("/api/surveys")();
              },
              401},
             {"a malformed token",
              [&] {
                  b.token = "x;y";
                  return get("/api/surveys")();
              },
              401},
             {"wrong password",
              [&] {
                  // The token is cleared so the login starts without a session.
                  b.token.clear();
                  return b.login("7059", "wrong");
              },
              401},
             {"unknown user", [&] { return b.login("9999", kPassword); }, 401},
             {"operator without a password", [&] { return b.login("7060", "x"); }, 401},
             {"right password", [&] { return b.login("7059", kPassword); }, 200},
             {"with the session",
              [&] {
                  kept = b.token;
                  return get("/api/surveys")();
              },
              200},
             {"the session's operator", get("/api/session"), 200},
             {"logout",
              [&] {
                  auto r = b.post("/api/logout", "");
                  return r ? r->status : -1;
              },
              204},
             {"logged out",
              [&] {
                  // Sends the token that logout ended.
                  b.token = kept;
                  return get("/api/surveys")();
              },
              401},
             {"login from another site",
              [&] {
                  b.origin = "http://evil.example";
                  return b.login("7059", kPassword);
              },
              403},
             {"login without an Origin",
              [&] {
                  b.origin.clear();
                  return b.login("7059", kPassword);
              },
              403},
             {"login by GET",
              [&] {
                  // The server's own URL as Origin again, so the next refusals come from the
                  // method and the content type.
                  b.origin = web.url();
                  return get("/api/login")();
              },
              405},
             {"login as a form",
              [&] {
                  auto r = b.post("/api/login", "user=7059&password=x",
                                  "application/x-www-form-urlencoded");
                  return r ? r->status : -1;
              },
              415},
             {"login again", [&] { return b.login("7059", kPassword); }, 200},
             {"idle past the limit",
              [&] {
                  // 1.2 s is past the one idle second in web.ini, so the session from the last
                  // login has ended.
                  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
                  return get("/api/surveys")();
              },
              401},
             {"1st failure", [&] { return b.login("7059", "wrong"); }, 401},
             {"2nd failure", [&] { return b.login("7059", "wrong"); }, 401},
             {"3rd failure", [&] { return b.login("7059", "wrong"); }, 401},
             {"throttled, even with the right password", [&] { return b.login("7059", kPassword); },
              429},
             {"another user from the same address", [&] { return b.login("7060", "x"); }, 401},
         }) {
        // The last step shows the throttle counts per user: 7059 gets 429 while 7060, from the
        // same address, still gets a plain 401.
        EXPECT_EQ(s.act(), s.status) << s.what;
    }
}

TEST_F(WebApi, FailedLoginsAreThrottledPerUser) {
    Browser b(*web_);
    // With the shared server's default settings, five failures for 7061 get 401 and the sixth gets
    // 429.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(b.login("7061", "wrong"), 401) << i;
    auto r = b.post("/api/login", Json{{"user", "7061"}, {"password", "wrong"}}.dump());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 429);
    // Retry-After gives a positive number of seconds to wait.
    EXPECT_GT(std::stoi(r->get_header_value("Retry-After")), 0);
    EXPECT_EQ(Json::parse(r->body)["error"], "로그인 실패가 많습니다. 잠시 후 다시 하십시오.");
    EXPECT_EQ(b.login("7059", kPassword), 200); // another user from the same address
}

TEST_F(WebApi, BadInputGetsTheRight4xxAndTheServerKeepsServing) {
    Browser b = loggedIn();
    struct Case {
        std::string path;
        int status;
    };
    // Malformed input gets 400: a date that does not exist, a negative or 11-digit number, a
    // 7-digit date, a number that is not digits, or an unknown query value. Well-formed requests
    // for something that is not there get 404.
    for (const Case& c : std::vector<Case>{{"/api/surveys/20240230/1/statistics", 400},
                                           {"/api/surveys/20240105/-1/statistics", 400},
                                           {"/api/surveys/20240105/99999999999/statistics", 400},
                                           {"/api/surveys/2024010/1/criteria", 400},
                                           {"/api/surveys/20240105/x/criteria", 400},
                                           {"/api/surveys/20240105/2/statistics", 404},
                                           {"/api/surveys/20240105/1000/statistics", 404},
                                           {"/api/surveys/20240105/1/statistics.pdf", 404},
                                           {"/api/surveys/20240105/1", 404},
                                           {"/api/nothing", 404},
                                           {"/api/surveys?by=sideways", 400},
                                           {"/api/surveys?from=20240230", 400},
                                           {"/api/surveys?state=*", 400},
                                           {"/missing.js", 404}}) {
        auto r = b.get(c.path);
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->status, c.status) << c.path << " " << r->body;
        // Only /api/ answers must carry a JSON error; /missing.js is checked for its status alone.
        if (c.path.rfind("/api/", 0) == 0) {
            EXPECT_TRUE(Json::parse(r->body).contains("error")) << c.path;
        }
    }
    EXPECT_EQ(Json::parse(b.get("/api/surveys/20240105/2/statistics")->body)["error"],
              "해당 설문이 없습니다.");

    // What the HTTP layer refuses: a body over the limit, a huge header, garbage.
    auto big = b.post("/api/login", std::string(100 * 1024, 'x'));
    ASSERT_TRUE(big);
    // A 100 KiB login body is refused as too large.
    EXPECT_EQ(big->status, 413);
    // A raw client with no session cookie and no Origin; none of the answers below depend on a
    // login.
    httplib::Client raw("127.0.0.1", web_->port());
    auto huge = raw.Get("/api/surveys", {{"X-Big", std::string(64 * 1024, 'h')}});
    // A 64 KiB header may get any status of 400 or more, or no response at all; either passes.
    EXPECT_TRUE(!huge || huge->status >= 400);
    auto put = raw.Put("/api/surveys", "", "text/plain");
    ASSERT_TRUE(put);
    // PUT on an API path is answered 405.
    EXPECT_EQ(put->status, 405);
    auto page = raw.Get("/report/20240105/1"); // a page route of the app
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    // Page responses carry a policy that starts with default-src 'self' and forbids framing, plus
    // nosniff.
    EXPECT_EQ(page->get_header_value("Content-Security-Policy").rfind("default-src 'self'", 0), 0u);
    EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("frame-ancestors 'none'"),
              std::string::npos);

    // After all the refused requests, the logged-in browser still gets its statistics.
    EXPECT_EQ(b.get("/api/surveys/20240105/1/statistics")->status, 200);
}

TEST(WebStartStop, StopsOnSignalsAndSaysWhenTheMonitorCannotBeReached) {
    InstalledRoot root;
    installWeb(root);
    root.admin({"init"});
    {
        // The monitor is started only so tmax.env gets its port, then stopped, leaving the web
        // server pointed at a port where nothing listens.
        Monitor monitor(root); // writes tmax.env with its port
        ASSERT_FALSE(monitor.address().empty());
        EXPECT_EQ(monitor.stop(), 0); // nothing listens there any more
    }
    // For each signal a new web server starts, answers a login with 503 and the not-found message
    // because no monitor answers, and exits 0 on that signal.
    for (int sig : {SIGTERM, SIGINT}) {
        WebServerProcess web(root);
        ASSERT_FALSE(web.url().empty());
        Browser b(web);
        auto r = b.post("/api/login", Json{{"user", "7059"}, {"password", "x"}}.dump());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 503);
        EXPECT_EQ(Json::parse(r->body)["error"], "[DELM_MOXEPRJ] TMAX Server를 찾을수 없습니다.");
        EXPECT_EQ(web.stop(sig), 0);
    }
}

TEST(WebHttps, ServesOverTlsWhenTheConfigurationNamesACertificateAndKey) {
    InstalledRoot root;
    installWeb(root);
    TempDir dir;
    const auto crt = dir.path() / "web.crt", key = dir.path() / "web.key";
    // A one-day self-signed certificate with an EC key on the P-256 curve, for CN 127.0.0.1.
    RunResult made = runProgram("/usr/bin/openssl",
                                {"req", "-x509", "-newkey", "ec", "-pkeyopt",
                                 "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key.string(),
                                 "-out", crt.string(), "-days", "1", "-subj", "/CN=127.0.0.1"});
    ASSERT_EQ(made.code, 0) << made.err;
    // Both files sit in the same directory as web.ini.
    writeFile(dir.path() / "web.ini", "[Tls]\nCertificate=web.crt\nKey=web.key\n");
    WebServerProcess web(root, {"--config", (dir.path() / "web.ini").string()});
    // Given a certificate and key, the server's URL starts with https.
    ASSERT_EQ(web.url().rfind("https://127.0.0.1:", 0), 0u) << web.url();

    httplib::SSLClient tls("127.0.0.1", web.port());
    tls.enable_server_certificate_verification(false); // our own throwaway certificate
    // Logout answers 204 even without a session and sets a cookie, which over TLS must be Secure,
    // HttpOnly and SameSite=Strict.
    auto r = tls.Post("/api/logout", {{"Origin", web.url()}}, "", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 204);
    const std::string cookie = r->get_header_value("Set-Cookie");
    EXPECT_NE(cookie.find("; Secure"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("HttpOnly; SameSite=Strict"), std::string::npos) << cookie;
    // The same Origin over plain HTTP is another site.
    auto foreign =
        tls.Post("/api/logout", {{"Origin", "http://127.0.0.1:" + std::to_string(web.port())}}, "",
                 "application/json");
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->status, 403);

    // A key without its certificate is a configuration error: no server starts.
    writeFile(dir.path() / "bad.ini", "[Tls]\nKey=web.key\n");
    // Run directly rather than as a WebServerProcess, because the program must exit 1 with the
    // message instead of serving.
    RunResult bad = runProgram(root.program("moxe-web"),
                               {"--config", (dir.path() / "bad.ini").string(), "--port", "0"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("Certificate and Key go together"), std::string::npos) << bad.err;
}

} // namespace
} // namespace moxe::test
