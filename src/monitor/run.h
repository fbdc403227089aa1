#pragma once
// The command line shared by moxe-monitor and the test host:
//   PROGRAM [--config FILE] [--db URL] [--listen ADDR] [--port N] [--threads N]
//           [--log FILE|stderr] [--write-env] [--tls-cert PEM --tls-key PEM]
//           [--tls-client-ca PEM]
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

// The root's own client identity for the secure link, where a desk keeps it beside its
// tmax.env: C:\WINDOWS\system32\tmax-tls\ holding ca.crt (the CA of the hosts' certificates),
// client.crt and client.key.
inline constexpr const char* kRootTlsFolder = "C:\\WINDOWS\\system32\\tmax-tls";

// Writes the client's environment file <root>/drive_c/WINDOWS/system32/tmax.env with the
// section [DELM_MOXEPRJ] for `address`:`port` (CR LF lines; replaced as a whole). With `tls`
// and the root's client identity complete, the section also names its three files
// (TMAX_TLS_CA, TMAX_TLS_CERT, TMAX_TLS_KEY); the result says whether it does. Throws
// std::runtime_error when it cannot be written.
bool writeEnvironmentFile(const std::filesystem::path& root, const std::string& address, int port,
                          bool tls = false);

} // namespace moxe::monitor
