#pragma once
// Runs a program to its end for a test: no shell, standard input from /dev/null, standard
// output and error captured, the exit code (128 + signal for a signal).
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace moxe::test {

struct RunResult {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs `program` with `args` in `workDir` (the current folder when empty); a program still
// running after `timeout` is killed and gives code 137.
RunResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& workDir = {},
                     std::chrono::seconds timeout = std::chrono::seconds(60));

} // namespace moxe::test
