/*
 * Runs moxe-testhost as a child process on port 0 with --write-env, so the host picks a free port,
 * after writing any given configuration to Ini/testhost.ini in the system root. The constructor
 * waits up to 20 seconds for the first output line and reads the port from it.
 */
#include "testhost_process.h"

#include "platform/root.h"
#include "support/temp_root.h"

#include <csignal>
#include <stdexcept>

namespace moxe::test {

std::filesystem::path testHostPath() {
    return MOXE_TESTHOST;
}

TestHost::TestHost(std::string_view config, std::vector<std::string> extraArgs) {
    const auto root = platform::systemRoot();
    std::vector<std::string> args{"--port", "0", "--write-env"};
    if (!config.empty()) {
        const auto file = root / "Ini" / "testhost.ini";
        writeFile(file, config);
        args.insert(args.end(), {"--config", file.string()});
    }
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    process_ = std::make_unique<ChildProcess>(testHostPath(), args);
    const auto line = process_->readLine(std::chrono::seconds(20));
    const std::string prefix = "listening on ";
    if (!line || line->rfind(prefix, 0) != 0) {
        throw std::runtime_error("the test host did not start: " + line.value_or("(no output)"));
    }
    port_ = std::stoi(line->substr(line->rfind(':') + 1));
}

std::filesystem::path TestHost::logPath() const {
    return platform::systemRoot() / "var" / "monitor.log";
}

int TestHost::stop() {
    return process_->stop(SIGTERM);
}

} // namespace moxe::test
