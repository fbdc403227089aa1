/*
 * Reads web.ini over a Config that already holds the defaults, then checks the result.
 * loadConfigFile skips a missing or unreadable file unless it is required, and every key absent
 * from the file keeps its current value. A present key with an unusable number throws a
 * ConfigError that names the key. validate is a separate step, run after the command-line flags
 * are applied, and it checks the listen address and the TLS certificate and key pair.
 */
#include "web/config.h"

#include "platform/ini_file.h"
#include "platform/root.h"

#include <fstream>

namespace moxe::web {
namespace {

// A key that is present but empty, not a 32-bit integer, or outside [min, max] throws instead of
// falling back to `current`; for example, Port=70000 is refused with the 0 to 65535 range in the
// message.
int readNumber(const platform::IniFile& ini, const char* section, const char* key, int current,
               int min, int max) {
    if (!ini.valueExists(section, key))
        return current;
    const std::string text = ini.readString(section, key, "");
    const auto value = platform::parseInt32(text);
    if (!value || *value < min || *value > max)
        throw ConfigError(std::string(section) + "." + key + ": '" + text +
                          "' is not a number from " + std::to_string(min) + " to " +
                          std::to_string(max));
    return *value;
}

std::filesystem::path readPath(const platform::IniFile& ini, const char* section, const char* key,
                               const std::filesystem::path& current,
                               const std::filesystem::path& base) {
    if (!ini.valueExists(section, key))
        return current;
    std::filesystem::path p = ini.readString(section, key, "");
    // An empty value stays empty, which can clear a path such as Tls.Certificate. A relative value
    // such as certs/a.pem in /opt/x/Ini/web.ini becomes /opt/x/Ini/certs/a.pem.
    return p.empty() || p.is_absolute() ? p : base / p;
}

bool readable(const std::filesystem::path& p) {
    std::error_code ec;
    // The error_code overload makes a permission or lookup error yield false instead of throwing;
    // the path must also be a regular file that opens for reading.
    return std::filesystem::is_regular_file(p, ec) && std::ifstream(p).good();
}

} // namespace

Config defaultConfig() {
    Config c;
    c.assets = platform::systemRoot() / "web";
    return c;
}

std::filesystem::path defaultConfigPath() {
    return platform::systemRoot() / "Ini" / "web.ini";
}

void loadConfigFile(const std::filesystem::path& file, bool required, Config& c) {
    if (!readable(file)) {
        if (required)
            throw ConfigError("cannot read the configuration file " + file.string());
        return;
    }
    const platform::IniFile ini(file);
    const auto base = file.parent_path();
    if (ini.valueExists("Web", "Listen"))
        c.listenAddress = ini.readString("Web", "Listen", "");
    c.port = readNumber(ini, "Web", "Port", c.port, 0, 65535);
    c.threads = static_cast<unsigned>(
        readNumber(ini, "Web", "Threads", static_cast<int>(c.threads), 1, 1024));
    c.assets = readPath(ini, "Web", "Assets", c.assets, base);
    if (ini.valueExists("Web", "Origin"))
        c.extraOrigin = ini.readString("Web", "Origin", "");
    // IdleMinutes is read first and IdleSeconds starts from that result, so IdleSeconds wins when
    // both are present; IdleMinutes=10 on its own gives 600 seconds.
    c.idle = std::chrono::minutes(readNumber(
        ini, "Session", "IdleMinutes",
        static_cast<int>(std::chrono::duration_cast<std::chrono::minutes>(c.idle).count()), 1,
        24 * 60));
    // Seconds, for tests and sites that want less than a minute; over IdleMinutes.
    c.idle = std::chrono::seconds(
        readNumber(ini, "Session", "IdleSeconds", static_cast<int>(c.idle.count()), 1, 24 * 3600));
    // The size_t and unsigned fields go through int while being read, and their checked ranges
    // keep these casts lossless.
    c.maxSessions = static_cast<std::size_t>(
        readNumber(ini, "Session", "MaxSessions", static_cast<int>(c.maxSessions), 1, 1000000));
    c.maxFailuresPerUser =
        readNumber(ini, "Login", "MaxFailuresPerUser", c.maxFailuresPerUser, 1, 1000);
    c.maxFailuresPerAddress =
        readNumber(ini, "Login", "MaxFailuresPerAddress", c.maxFailuresPerAddress, 1, 100000);
    c.failureWindow = std::chrono::minutes(readNumber(
        ini, "Login", "WindowMinutes",
        static_cast<int>(std::chrono::duration_cast<std::chrono::minutes>(c.failureWindow).count()),
        1, 24 * 60));
    c.certificate = readPath(ini, "Tls", "Certificate", c.certificate, base);
    c.key = readPath(ini, "Tls", "Key", c.key, base);
}

void validate(const Config& c) {
    if (c.listenAddress.empty())
        throw ConfigError("Web.Listen: an address is needed");
    // Having exactly one of the two set is refused. This matters because https() looks only at the
    // certificate.
    if (c.certificate.empty() != c.key.empty())
        throw ConfigError(
            "Tls: Certificate and Key go together (both for HTTPS, neither for HTTP)");
    if (c.https() && !readable(c.certificate))
        throw ConfigError("Tls.Certificate: cannot read " + c.certificate.string());
    if (c.https() && !readable(c.key))
        throw ConfigError("Tls.Key: cannot read " + c.key.string());
}

} // namespace moxe::web
