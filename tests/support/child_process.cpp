/*
 * Runs a program as a child whose standard output comes back through a pipe. readLine buffers what
 * arrives and hands it out one line at a time, and waitFor skips lines up to a match. wait reaps
 * the child and caches its status, which stop and the destructor reuse, so the child is reaped
 * once.
 */
#include "support/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace moxe::test {
using namespace std::chrono;

int spawnProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::filesystem::path& workDir, posix_spawn_file_actions_t& actions,
                 pid_t& pid) {
    // The change of folder goes into the caller's actions, so it runs in the child together with
    // any redirections set there.
    const std::string dir = workDir.string();
    if (!dir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    // argv[0] is the program path; argv points into `all`, which lives until posix_spawn returns.
    // The child gets the caller's environment.
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
}

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& args,
                           const std::filesystem::path& workDir) {
    int fds[2];
    // O_CLOEXEC keeps both ends out of the child except as the stdout made by dup2, since dup2
    // does not carry the flag over.
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    const int rc = spawnProgram(program, args, workDir, fa, pid_);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        throw std::runtime_error("cannot start " + program.string() + ": " + std::strerror(rc));
    }
    out_ = fds[0];
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !status_)
        stop(SIGTERM, seconds(5));
    if (out_ >= 0)
        ::close(out_);
}

std::optional<std::string> ChildProcess::readLine(milliseconds timeout) {
    auto deadline = steady_clock::now() + timeout;
    for (;;) {
        // Example: pending "ab\ncd" returns "ab" and keeps "cd" for the next call.
        if (auto nl = pending_.find('\n'); nl != std::string::npos) {
            std::string line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return line;
        }
        // Each pass waits only for the time left; a poll timeout or interruption loops back to
        // this deadline check.
        auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0 || out_ < 0)
            return std::nullopt;
        pollfd p{out_, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left));
        if (r <= 0)
            continue;
        char buf[4096];
        ssize_t n = ::read(out_, buf, sizeof buf);
        // End of output or a read error closes the pipe for good; a last line without LF is still
        // returned, so pending "cd" gives "cd".
        if (n <= 0) {
            ::close(out_);
            out_ = -1;
            if (!pending_.empty()) {
                std::string rest;
                rest.swap(pending_);
                return rest;
            }
            return std::nullopt;
        }
        pending_.append(buf, static_cast<size_t>(n));
    }
}

std::optional<std::string> ChildProcess::waitFor(const std::string& needle, milliseconds timeout) {
    auto deadline = steady_clock::now() + timeout;
    while (steady_clock::now() < deadline) {
        auto line = readLine(duration_cast<milliseconds>(deadline - steady_clock::now()));
        if (!line)
            return std::nullopt;
        if (line->find(needle) != std::string::npos)
            return line;
    }
    return std::nullopt;
}

std::optional<int> ChildProcess::wait(milliseconds timeout) {
    if (status_)
        return status_;
    auto deadline = steady_clock::now() + timeout;
    for (;;) {
        int st = 0;
        pid_t r = ::waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            // A child killed by signal 9 gives 128 + 9 = 137.
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            return status_;
        }
        if (steady_clock::now() >= deadline)
            return std::nullopt;
        // Polls every 10 ms; a timeout of zero checks once.
        std::this_thread::sleep_for(milliseconds(10));
    }
}

int ChildProcess::stop(int signal, milliseconds timeout) {
    if (status_)
        return *status_;
    ::kill(pid_, signal);
    if (auto st = wait(timeout))
        return *st;
    ::kill(pid_, SIGKILL);
    // 137 is the status of a SIGKILL, reported when even this wait runs out.
    return wait(seconds(5)).value_or(137);
}

} // namespace moxe::test
