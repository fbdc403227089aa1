/*
 * Runs moxe-web as a child process for tests. installWeb copies the built program into an
 * installation root, and WebServerProcess starts it on port 0 and learns the chosen address from
 * its "listening on" line. Browser keeps the session token taken from POST responses and sends it
 * back as a cookie on every request, adding the Origin header on POSTs. setPassword drives
 * moxe-admin passwd with the password piped in.
 */
#include "web_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace moxe::test {
namespace fs = std::filesystem;

void installWeb(const InstalledRoot& root) {
    // Overwriting lets a root that already has the program be installed again.
    fs::copy_file(MOXE_WEB_EXE, root.program("moxe-web"), fs::copy_options::overwrite_existing);
}

WebServerProcess::WebServerProcess(const InstalledRoot& root, std::vector<std::string> extraArgs) {
    // Port 0 lets the server pick a free port, and the caller's arguments follow these.
    std::vector<std::string> args{"--port", "0", "--threads", "8"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    process_ = std::make_unique<ChildProcess>(root.program("moxe-web"), args);
    const std::string prefix = "listening on ";
    // If no matching line appears within 30 seconds, url_ stays empty and port_ stays 0.
    if (auto line = process_->waitFor(prefix, std::chrono::seconds(30))) {
        url_ = line->substr(line->find(prefix) + prefix.size());
        port_ = std::stoi(url_.substr(url_.rfind(':') + 1));
    }
}

int WebServerProcess::stop(int signal) {
    return process_->stop(signal);
}

void setPassword(const InstalledRoot& root, const std::string& user, const std::string& password) {
    // The user and password reach the shell as $1 and $2, with the program as $0, so their text is
    // never parsed as script. printf feeds the password and a newline to the command's standard
    // input.
    RunResult r = runProgram("/bin/sh", {"-c", "printf '%s\\n' \"$2\" | \"$0\" passwd \"$1\"",
                                         root.program("moxe-admin").string(), user, password});
    ASSERT_EQ(r.code, 0) << r.err;
}

Browser::Browser(const WebServerProcess& server)
    : origin(server.url()), client_("127.0.0.1", server.port()) {
    client_.set_read_timeout(30);
}

void Browser::takeCookie(const httplib::Result& r) {
    if (!r || !r->has_header("Set-Cookie"))
        return;
    const std::string c = r->get_header_value("Set-Cookie");
    const std::string name = "moxe_session=";
    // rfind at position 0 is a starts-with test; other cookies leave the token unchanged.
    if (c.rfind(name, 0) != 0)
        return;
    // The value runs up to the first ';'. Without one, find gives npos and substr takes the rest.
    // A value of "moxe_session=;" clears the token.
    token = c.substr(name.size(), c.find(';') - name.size());
}

httplib::Result Browser::get(const std::string& path) {
    httplib::Headers h;
    if (!token.empty())
        h.emplace("Cookie", "moxe_session=" + token);
    // GET responses are not searched for Set-Cookie; only post updates the token.
    return client_.Get(path, h);
}

httplib::Result Browser::post(const std::string& path, const std::string& body,
                              const std::string& contentType) {
    httplib::Headers h{{"Origin", origin}};
    if (!token.empty())
        h.emplace("Cookie", "moxe_session=" + token);
    auto r = client_.Post(path, h, body, contentType);
    takeCookie(r);
    return r;
}

int Browser::login(const std::string& user, const std::string& password) {
    nlohmann::json body{{"user", user}, {"password", password}};
    auto r = post("/api/login", body.dump());
    // -1 means no response arrived at all, for example when the connection failed.
    return r ? r->status : -1;
}

} // namespace moxe::test
