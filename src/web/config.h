#pragma once
// moxe-web's configuration: an INI file (default <root>/Ini/web.ini) whose values the
// command-line flags override.
//
//   [Web]      Listen=127.0.0.1  Port=8250  Threads=32  Assets=<root>/web  Origin=
//   [Session]  IdleMinutes=30 (or IdleSeconds=N)  MaxSessions=10000
//   [Login]    MaxFailuresPerUser=5  MaxFailuresPerAddress=20  WindowMinutes=15
//   [Tls]      Certificate=<PEM file>  Key=<PEM file>   (both: HTTPS; neither: HTTP)
//
// Port 0 takes a free port. Origin names one more origin (e.g. "https://stats.example") that
// may send state changes, for a server reached through a proxy under another name.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace moxe::web {

class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Config {
    std::string listenAddress = "127.0.0.1";
    int port = 8250;
    unsigned threads = 32;
    std::filesystem::path assets; // <root>/web
    std::string extraOrigin;
    std::chrono::seconds idle{30 * 60};
    std::size_t maxSessions = 10000;
    int maxFailuresPerUser = 5;
    int maxFailuresPerAddress = 20;
    std::chrono::seconds failureWindow{15 * 60};
    std::filesystem::path certificate, key;

    bool https() const { return !certificate.empty(); }
};

// The defaults, with the assets of the system root.
Config defaultConfig();
std::filesystem::path defaultConfigPath();

// Reads the file's values over `config`; absent keys keep their value. Throws ConfigError for
// an unusable value (the message names the key), and when `required` and the file cannot be
// read. Relative paths in the file are taken from the file's folder.
void loadConfigFile(const std::filesystem::path& file, bool required, Config& config);

// Checks what the flags may have set: a certificate needs its key and both must be readable.
void validate(const Config& config);

} // namespace moxe::web
