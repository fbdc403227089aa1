/*
 * Runs a program to completion with stdin from /dev/null and with stdout and stderr redirected
 * into files in a temporary folder. Both files are read back after the child is reaped, and the
 * folder goes away on return.
 */
#include "support/run_program.h"

#include "support/child_process.h"
#include "support/temp_root.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace moxe::test {
namespace fs = std::filesystem;

RunResult runProgram(const fs::path& program, const std::vector<std::string>& args,
                     const fs::path& workDir, std::chrono::seconds timeout) {
    TempDir capture;
    fs::path out = capture.path() / "out", err = capture.path() / "err";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    // Files rather than pipes, so a child writing much output never waits on a reader.
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    RunResult r;
    if (spawnProgram(program, args, workDir, fa, pid) == 0) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            // Past the deadline the child is killed and reaped, so the code becomes 128 + 9 = 137.
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // When the spawn fails, this is skipped and code stays -1.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&fa);
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

} // namespace moxe::test
