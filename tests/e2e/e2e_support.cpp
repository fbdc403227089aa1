#include "e2e_support.h"

#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace moxe::test {
namespace fs = std::filesystem;

RunResult run(const fs::path& program, const std::vector<std::string>& args,
              const fs::path& workDir, std::chrono::seconds timeout) {
    TempDir capture;
    fs::path out = capture.path() / "out", err = capture.path() / "err";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string dir = workDir.string();
    if (!dir.empty())
        posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    RunResult r;
    if (posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ) == 0) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&fa);
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

InstalledRoot::InstalledRoot() {
    for (const char* exe : {MOXE_ADMIN_EXE, MOXE_MONITOR_EXE, MOXE_STAT_EXE})
        fs::copy_file(exe, bin() / fs::path(exe).filename(), fs::copy_options::overwrite_existing);
}

void InstalledRoot::admin(const std::vector<std::string>& args) const {
    RunResult r = run(program("moxe-admin"), args);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
}

RunResult InstalledRoot::stat(const std::vector<std::string>& args, const fs::path& workDir) const {
    return run(program("moxe-stat"), args, workDir);
}

Monitor::Monitor(const InstalledRoot& root)
    : process_(std::make_unique<ChildProcess>(
          root.program("moxe-monitor"),
          std::vector<std::string>{"--port", "0", "--write-env", "--threads", "2"})) {
    const std::string prefix = "listening on ";
    if (auto line = process_->waitFor(prefix, std::chrono::seconds(30)))
        address_ = line->substr(line->find(prefix) + prefix.size());
}

int Monitor::stop() {
    return process_->stop(SIGTERM);
}

std::string localDate(int days) {
    std::time_t now = std::time(nullptr) + static_cast<std::time_t>(days) * 86400;
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
    return buf;
}

std::string dashed(const std::string& d) {
    return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2);
}

} // namespace moxe::test
