// moxe-web: the survey statistics in a browser. A second client of the host's services, like
// moxe-stat: it finds the monitor through the root's tmax.env and calls MOXET100P, MOXET110P,
// MOXET250Q (and the login, MOXEA010P) with the standard call sequence, as the logged-in
// operator. It never opens the database.
//   moxe-web [--config FILE] [--listen ADDR] [--port N] [--threads N] [--assets DIR]
// Prints "listening on http://ADDR:PORT" once ready; SIGINT/SIGTERM stop it after the
// requests under way. Exit codes: 0 stopped by a signal, 1 it could not start, 2 a usage
// error.
#include "cli/stat_criteria.h"
#include "platform/dialogs.h"
#include "platform/root.h"
#include "text/cp949.h"
#include "web/api.h"
#include "web/call_messages.h"
#include "web/config.h"
#include "web/log.h"
#include "web/server.h"

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <pthread.h>
#include <thread>

namespace {

using namespace moxe;

// Blocks the stop signals in every thread (the server's threads inherit the mask), so that
// one thread can take them with sigwait and stop the server outside any signal handler.
sigset_t blockStopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return set;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"설문결과 통계 조회 (연령)를 브라우저로: moxe-monitor의 서비스를 로그인한 "
                 "사용자로 부릅니다"};
    app.name("moxe-web");
    std::string configFile;
    std::optional<std::string> listen, assets;
    std::optional<int> port;
    std::optional<unsigned> threads;
    app.add_option("--config", configFile, "설정 파일 (기본: <root>/Ini/web.ini)");
    app.add_option("--listen", listen, "받을 주소 (기본 127.0.0.1)");
    app.add_option("--port", port, "포트 (기본 8250; 0은 빈 포트)")->check(CLI::Range(0, 65535));
    app.add_option("--threads", threads, "요청을 처리할 스레드 수 (기본 32)")
        ->check(CLI::Range(1, 1024));
    app.add_option("--assets", assets, "웹 화면 파일 폴더 (기본: <root>/web)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }

    const sigset_t stopSignals = blockStopSignals();
    // Without TZ, the C library looks at /etc/localtime again for every local time it makes
    // (a log line per request); naming the same file once spares that.
    setenv("TZ", ":/etc/localtime", 0);
    try {
        web::Config config = web::defaultConfig();
        web::loadConfigFile(configFile.empty() ? web::defaultConfigPath()
                                               : std::filesystem::path(configFile),
                            !configFile.empty(), config);
        if (listen)
            config.listenAddress = *listen;
        if (port)
            config.port = *port;
        if (threads)
            config.threads = *threads;
        if (assets)
            config.assets = std::filesystem::absolute(*assets);
        web::validate(config);

        static web::CallMessages messages;
        platform::setDialogs(&messages);
        platform::setApplicationTitle(text::cp949("설문결과 통계 조회 (연령)"));
        // The code tables are "..\data\" from the working directory, as for the window.
        std::error_code ec;
        std::filesystem::current_path(platform::systemRoot() / "bin", ec);
        stat::CodeLists codeLists;
        codeLists.load();
        for (const std::string& problem : codeLists.problems)
            web::logLine("code table: " + text::toUtf8(problem));

        web::SessionStore sessions(config.idle, config.maxSessions);
        web::LoginThrottle throttle({config.maxFailuresPerUser, config.maxFailuresPerAddress,
                                     config.failureWindow, 100000});
        web::Api api(config, sessions, throttle, codeLists);
        web::WebServer server(config, api);
        const int boundPort = server.bind();

        std::thread watcher([&server, stopSignals] {
            int sig = 0;
            sigwait(&stopSignals, &sig);
            web::logLine(std::string("stopping on ") + (sig == SIGINT ? "SIGINT" : "SIGTERM"));
            server.stop();
        });
        if (!config.https() && config.listenAddress.rfind("127.", 0) != 0 &&
            config.listenAddress != "::1" && config.listenAddress != "localhost")
            web::logLine("warning: listening on " + config.listenAddress +
                         " without HTTPS: passwords and session cookies cross the network in "
                         "clear text; name a certificate and key in web.ini [Tls]");
        std::printf("listening on %s://%s:%d\n", config.https() ? "https" : "http",
                    config.listenAddress.c_str(), boundPort);
        std::fflush(stdout);
        server.serve();
        // serve() also returns when listening fails; wake the watcher in that case.
        pthread_kill(watcher.native_handle(), SIGTERM);
        watcher.join();
        web::logLine("stopped");
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "moxe-web: " << e.what() << "\n";
        return 1;
    }
}
