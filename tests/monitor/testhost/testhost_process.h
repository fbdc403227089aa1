#pragma once
// The test host as a child process, for tests of any folder: started on a free loopback port
// in the current system root (make a TempRoot first), with --write-env, so that the client
// library finds it through "C:\WINDOWS\system32\tmax.env" under the label DELM_MOXEPRJ.
// Link moxe::testhost_process to use it.
#include "support/child_process.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace moxe::test {

// The path of the built moxe-testhost.
std::filesystem::path testHostPath();

class TestHost {
public:
    // `config`: the text of a configuration file (e.g. "[Limits]\nIdleTimeout=1\n"), written
    // into the root and passed with --config; empty for none. `extraArgs` follow the flags.
    // Throws std::runtime_error when the host does not report that it listens.
    explicit TestHost(std::string_view config = {}, std::vector<std::string> extraArgs = {});
    int port() const { return port_; }
    ChildProcess& process() { return *process_; }
    // The host's log file (<root>/var/monitor.log).
    std::filesystem::path logPath() const;
    // Stops the host with SIGTERM; returns its exit status.
    int stop();

private:
    std::unique_ptr<ChildProcess> process_;
    int port_ = 0;
};

} // namespace moxe::test
