/*
 * Builds the host's Config. defaultConfig() puts the database and log under the system root.
 * loadConfigFile() overlays the INI values, keeping the current value for every absent key and
 * range-checking the numbers. validate() checks the final values, including ones set outside the
 * file.
 */
#include "monitor/config.h"

#include "platform/ini_file.h"
#include "platform/root.h"

#include <arpa/inet.h>
#include <cctype>
#include <fstream>
#include <netinet/in.h>
#include <thread>

namespace moxe::monitor {

namespace {

// One day in seconds (86400) is the largest timeout accepted.
constexpr std::int64_t kMaxTimeoutSeconds = 24 * 3600;

std::int64_t readNumber(const platform::IniFile& ini, const char* section, const char* key,
                        std::int64_t current, std::int64_t min, std::int64_t max) {
    if (!ini.valueExists(section, key)) {
        return current;
    }
    const std::string text = ini.readString(section, key, "");
    // The text must parse as a 32-bit integer and lie within [min, max]; the error message quotes
    // the raw text.
    const auto value = platform::parseInt32(text);
    if (!value || *value < min || *value > max) {
        throw ConfigError(std::string(section) + "." + key + ": '" + text +
                          "' is not a number from " + std::to_string(min) + " to " +
                          std::to_string(max));
    }
    return *value;
}

bool readYesNo(const platform::IniFile& ini, const char* section, const char* key, bool current) {
    if (!ini.valueExists(section, key)) {
        return current;
    }
    std::string text = ini.readString(section, key, "");
    // Matching ignores case, so "YES", "True" and "1" all mean yes.
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (text == "yes" || text == "1" || text == "true") {
        return true;
    }
    if (text == "no" || text == "0" || text == "false") {
        return false;
    }
    throw ConfigError(std::string(section) + "." + key + ": '" + text + "' is not yes or no");
}

} // namespace

unsigned Config::workerCount() const noexcept {
    if (threads != 0) {
        return threads;
    }
    // hardware_concurrency() returns 0 when the core count is unknown, and then one worker is
    // used.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

Config defaultConfig() {
    Config config;
    const auto root = platform::systemRoot();
    config.database = "sqlite:" + (root / "var" / "moxe.db").string();
    config.log = (root / "var" / "monitor.log").string();
    return config;
}

std::filesystem::path defaultConfigPath() {
    return platform::systemRoot() / "Ini" / "monitor.ini";
}

void loadConfigFile(const std::filesystem::path& file, bool required, Config& config) {
    std::error_code ec;
    // A file that is missing, not a regular file or unreadable is skipped silently unless
    // `required` is set.
    if (!std::filesystem::is_regular_file(file, ec) || !std::ifstream(file).good()) {
        if (required) {
            throw std::runtime_error("cannot read the configuration file " + file.string());
        }
        return;
    }
    const platform::IniFile ini(file);
    config.listenAddress = ini.readString("Monitor", "Listen", config.listenAddress);
    config.port = static_cast<int>(readNumber(ini, "Monitor", "Port", config.port, 0, 65535));
    config.database = ini.readString("Monitor", "Database", config.database);
    config.threads =
        static_cast<unsigned>(readNumber(ini, "Monitor", "Threads", config.threads, 0, 1024));
    config.log = ini.readString("Monitor", "Log", config.log);
    config.maxConnections = static_cast<std::size_t>(
        readNumber(ini, "Limits", "Connections", static_cast<std::int64_t>(config.maxConnections),
                   1, 1000000));
    config.maxFrameBytes = static_cast<std::size_t>(
        readNumber(ini, "Limits", "FrameBytes", static_cast<std::int64_t>(config.maxFrameBytes),
                   4096, std::int64_t{1} << 30));
    // The lower bound is the maxFrameBytes value just read, so this line must follow it. The
    // budget can never be less than one frame: with FrameBytes=1048576, ReceiveBudget must be at
    // least 1048576.
    config.receiveBudgetBytes = static_cast<std::size_t>(readNumber(
        ini, "Limits", "ReceiveBudget", static_cast<std::int64_t>(config.receiveBudgetBytes),
        static_cast<std::int64_t>(config.maxFrameBytes), std::int64_t{1} << 40));
    // Timeouts are configured in seconds but stored in milliseconds. The current value is
    // truncated to whole seconds to serve as the default, so 1500 ms would become 1.
    config.idleTimeout = std::chrono::seconds(
        readNumber(ini, "Limits", "IdleTimeout",
                   std::chrono::duration_cast<std::chrono::seconds>(config.idleTimeout).count(), 1,
                   kMaxTimeoutSeconds));
    config.frameTimeout = std::chrono::seconds(
        readNumber(ini, "Limits", "FrameTimeout",
                   std::chrono::duration_cast<std::chrono::seconds>(config.frameTimeout).count(), 1,
                   kMaxTimeoutSeconds));
    config.allowPlaintext = readYesNo(ini, "Monitor", "AllowPlaintext", config.allowPlaintext);
    config.tlsCert = ini.readString("Tls", "CertFile", config.tlsCert);
    config.tlsKey = ini.readString("Tls", "KeyFile", config.tlsKey);
    config.tlsClientCa = ini.readString("Tls", "ClientCaFile", config.tlsClientCa);
    config.requireClientCert = readYesNo(ini, "Tls", "RequireClientCert", config.requireClientCert);
    config.callTimeout = std::chrono::seconds(
        readNumber(ini, "Limits", "CallTimeout",
                   std::chrono::duration_cast<std::chrono::seconds>(config.callTimeout).count(), 1,
                   kMaxTimeoutSeconds));
}

void validate(const Config& config) {
    // Port and threads are checked again because flags can set them without passing through
    // readNumber.
    if (config.port < 0 || config.port > 65535) {
        throw ConfigError("port " + std::to_string(config.port) + " is not from 0 to 65535");
    }
    if (config.threads > 1024) {
        throw ConfigError("threads " + std::to_string(config.threads) + " is more than 1024");
    }
    if (config.listenAddress.empty()) {
        throw ConfigError("the listen address is empty");
    }
    if (config.database.empty()) {
        throw ConfigError("the database URL is empty");
    }
    // tls() looks only at tlsCert, so this check is what guarantees that a key comes with the
    // certificate.
    if (config.tlsCert.empty() != config.tlsKey.empty()) {
        throw ConfigError("Tls.CertFile and Tls.KeyFile (--tls-cert, --tls-key) go together");
    }
    if (!config.tls() && !config.tlsClientCa.empty()) {
        throw ConfigError("Tls.ClientCaFile needs Tls.CertFile and Tls.KeyFile");
    }
    if (config.tls() && config.requireClientCert && config.tlsClientCa.empty()) {
        throw ConfigError("Tls.RequireClientCert=yes needs Tls.ClientCaFile (--tls-client-ca)");
    }
    const bool secured = config.tls() && config.requireClientCert;
    if (!secured && !config.allowPlaintext && !isLoopback(config.listenAddress)) {
        throw ConfigError(
            "refusing to serve " + config.listenAddress +
            (config.tls() ? " with TLS but without required client certificates"
                          : " without TLS and client certificates") +
            ": anyone on the network could call every service. Set Tls.CertFile, Tls.KeyFile "
            "and Tls.ClientCaFile (--tls-cert, --tls-key, --tls-client-ca), or "
            "AllowPlaintext=yes in [Monitor] of the configuration file for a trusted network");
    }
}

bool isLoopback(const std::string& address) {
    in6_addr v6{};
    in_addr v4{};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    if (::inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6)) {
            return true;
        }
        if (IN6_IS_ADDR_V4MAPPED(&v6)) {
            return v6.s6_addr[12] == 127;
        }
    }
    return false;
}

} // namespace moxe::monitor
