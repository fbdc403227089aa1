#pragma once
// A child process for integration tests: started without a shell, its standard output read
// line by line with a timeout, killed (SIGTERM, then SIGKILL) when the object goes away.
#include <chrono>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <vector>

namespace moxe::test {

// Starts `program` with `args` in `workDir` (the current folder when empty), no shell, with
// the caller's file actions (the change of folder is added to them). 0, or the error number
// of posix_spawn; `pid` is the child's.
int spawnProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::filesystem::path& workDir, posix_spawn_file_actions_t& actions,
                 pid_t& pid);

class ChildProcess {
public:
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::filesystem::path& workDir = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of standard output, or nothing when the time runs out or the output ends.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    // Reads lines until one contains `needle`; returns that line.
    std::optional<std::string> waitFor(const std::string& needle,
                                       std::chrono::milliseconds timeout);
    // Sends a signal and waits for the exit; returns the exit status (or 128 + signal).
    int stop(int signal, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits for the exit without a signal.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
    std::optional<int> status_;
};

} // namespace moxe::test
