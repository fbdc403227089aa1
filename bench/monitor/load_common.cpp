#include "load_common.h"

#include "wire/frame.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace moxe::bench {

namespace {

wire::FieldBuffer echoFields() {
    wire::FieldBuffer b;
    b.putText("INF002", "7059");
    b.putText("INF002", "\xB0\xA1\xB3\xAA\xB4\xD9");
    b.putText("INF002", "DELM");
    b.putText("INF003", "ECHO");
    b.putText("INF001", "S01");
    return b;
}

} // namespace

std::string echoRequestFrame(std::uint32_t callId) {
    std::string f;
    wire::encodeRequest(callId, 8, "ECHO", echoFields(), f);
    return f;
}

std::string echoReplyFrame(std::uint32_t callId) {
    std::string f;
    wire::encodeReply(callId, wire::ReplyStatus::Success, 0, echoFields(), f);
    return f;
}

SpawnedHost spawnHost(const std::string& program, const std::string& root, int threads,
                      const std::vector<std::string>& extra) {
    int out[2];
    if (pipe(out) != 0) {
        throw std::runtime_error("pipe");
    }
    setenv("MOXE_ROOT", root.c_str(), 1);
    const std::string log = root + "/var/monitor.log";
    const std::string threadText = std::to_string(threads);
    std::vector<std::string> args{program, "--port", "0",         "--write-env",
                                  "--log", log,      "--threads", threadText};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    SpawnedHost host;
    if (posix_spawn(&host.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot start " + program);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    close(out[0]);
    if (line.rfind("listening on ", 0) != 0) {
        throw std::runtime_error("the host did not start");
    }
    host.port = std::stoi(line.substr(line.rfind(':') + 1));
    return host;
}

void stopHost(SpawnedHost& host) {
    if (host.pid > 0) {
        kill(host.pid, SIGTERM);
        int status = 0;
        waitpid(host.pid, &status, 0);
        host.pid = -1;
    }
}

long residentBytes(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            in >> kb;
            return kb * 1024;
        }
        in.ignore(1 << 20, '\n');
    }
    return -1;
}

Figures figures(std::vector<std::int64_t>& latencies, double seconds) {
    Figures f;
    if (latencies.empty()) {
        return f;
    }
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double q) {
        const auto i = static_cast<std::size_t>(q * static_cast<double>(latencies.size() - 1));
        return static_cast<double>(latencies[i]) / 1000.0;
    };
    f.p50us = at(0.50);
    f.p99us = at(0.99);
    f.callsPerSecond = static_cast<double>(latencies.size()) / seconds;
    return f;
}

} // namespace moxe::bench
