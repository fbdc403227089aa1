#pragma once
// The service host's configuration: an INI file (default <root>/Ini/monitor.ini) whose
// values the command-line flags override.
//
//   [Monitor]  Listen=127.0.0.1  Port=0  Database=sqlite:<path>  Threads=0  Log=<path>|stderr
//   [Limits]   Connections=1024  FrameBytes=16777216  ReceiveBudget=268435456
//              IdleTimeout=300  FrameTimeout=10  CallTimeout=60
//   [Tls]      CertFile=<pem>  KeyFile=<pem>  ClientCaFile=<pem>  RequireClientCert=yes
//   [Monitor]  AllowPlaintext=no
//
// Port 0 takes a free port; Threads 0 means one worker per core; timeouts are seconds.
// ReceiveBudget bounds the bytes of all frames being received at once; FrameTimeout the time
// from a frame's first byte to its last.
// With CertFile and KeyFile the host speaks TLS (1.2 at least) only; it asks every client for
// a certificate signed by ClientCaFile and, with RequireClientCert=yes, refuses a client
// without one. On an address other than loopback the host needs TLS with required client
// certificates, unless AllowPlaintext=yes says that the network is trusted.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace moxe::monitor {

// A configuration value that cannot be used; the message names the key and the value.
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Config {
    std::string listenAddress = "127.0.0.1";
    int port = 0;
    std::string database; // "sqlite:PATH" or "postgresql://..."
    unsigned threads = 0; // 0: one per core
    std::string log;      // a file path, or "stderr"
    std::size_t maxConnections = 1024;
    std::size_t maxFrameBytes = 16u << 20;
    std::size_t receiveBudgetBytes = 256u << 20;
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(300)};
    std::chrono::milliseconds frameTimeout{std::chrono::seconds(10)};
    std::chrono::milliseconds callTimeout{std::chrono::seconds(60)};
    std::string tlsCert;     // PEM certificate (chain) of the host; empty: plain TCP
    std::string tlsKey;      // its PEM key
    std::string tlsClientCa; // PEM certificates that sign the clients' certificates
    bool requireClientCert = true;
    bool allowPlaintext = false;

    bool tls() const noexcept { return !tlsCert.empty(); }

    // The worker count in force: `threads`, or the number of cores when 0.
    unsigned workerCount() const noexcept;
};

// The defaults, with the paths of the system root: database <root>/var/moxe.db, log
// <root>/var/monitor.log.
Config defaultConfig();

// The default configuration file, <root>/Ini/monitor.ini.
std::filesystem::path defaultConfigPath();

// Reads the file's values over `config`; keys that are absent keep their value. Throws
// ConfigError for a value that is not usable, std::runtime_error when `required` and the
// file cannot be read.
void loadConfigFile(const std::filesystem::path& file, bool required, Config& config);

// Checks values that the flags may have set, and that a host on an address other than
// loopback runs with TLS and required client certificates (or AllowPlaintext=yes); throws
// ConfigError naming the setting.
void validate(const Config& config);

// True for an address of the loopback network (127.0.0.0/8, ::1).
bool isLoopback(const std::string& address);

} // namespace moxe::monitor
