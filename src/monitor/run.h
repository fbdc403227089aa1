#pragma once
// The command line shared by moxe-monitor and the test host:
//   PROGRAM [--config FILE] [--db URL] [--listen ADDR] [--port N] [--threads N]
//           [--log FILE|stderr] [--write-env]
// Exit codes: 0 after a clean stop, 1 a refused input (configuration, address, database), 2 a
// usage error.
#include "monitor/config.h"
#include "monitor/service.h"

#include <filesystem>
#include <functional>
#include <string>

namespace moxe::monitor {

// Registers the host's services (and its operator check and worker-state factory) for the
// configuration in force. An exception ends the program with exit code 1 and its message.
using Setup = std::function<void(ServiceTable& services, const Config& config)>;

// Parses the command line, runs the host until SIGINT/SIGTERM and returns the exit code.
// Once the host listens it prints exactly one line "listening on ADDR:PORT" on stdout.
int runMain(int argc, char** argv, const std::string& program, const Setup& setup);

// Writes the client's environment file <root>/drive_c/WINDOWS/system32/tmax.env with the
// section [DELM_MOXEPRJ] for `address`:`port` (CR LF lines; replaced as a whole), readable by
// its owner only (and the group with `groupRead`). Throws std::runtime_error when it cannot
// be written.
void writeEnvironmentFile(const std::filesystem::path& root, const std::string& address, int port,
                          bool groupRead = false);

} // namespace moxe::monitor
