#pragma once
// moxe-web in a test: the program copied into an installation root beside moxe-monitor, started
// on a free loopback port, and an HTTP client for it that keeps the session cookie like a
// browser (and sends our Origin on POST, as a browser's fetch does).
#include "e2e_data.h"

#include <httplib.h>
#include <memory>
#include <optional>
#include <string>

namespace moxe::test {

class WebServerProcess {
public:
    // Starts <root>/bin/moxe-web --port 0 with `extraArgs`; the address is empty when it did
    // not print its "listening on" line.
    WebServerProcess(const InstalledRoot& root, std::vector<std::string> extraArgs = {});
    const std::string& url() const { return url_; } // "http://127.0.0.1:PORT"
    int port() const { return port_; }
    int stop(int signal);
    ChildProcess& process() { return *process_; }

private:
    std::unique_ptr<ChildProcess> process_;
    std::string url_;
    int port_ = 0;
};

// Copies the built moxe-web into the root's bin.
void installWeb(const InstalledRoot& root);

class Browser {
public:
    explicit Browser(const WebServerProcess& server);
    // Logs in; returns the status.
    int login(const std::string& user, const std::string& password);
    httplib::Result get(const std::string& path);
    httplib::Result post(const std::string& path, const std::string& body,
                         const std::string& contentType = "application/json");
    std::string token; // the session cookie's value, empty when none
    std::string origin;

private:
    void takeCookie(const httplib::Result& r);
    httplib::Client client_;
};

// The demo-style password given to 7059 in the test data.
inline const std::string kPassword = "테스트 비밀번호 1";

// Sets 7059's password (moxe-admin passwd through a pipe).
void setPassword(const InstalledRoot& root, const std::string& user, const std::string& password);

} // namespace moxe::test
