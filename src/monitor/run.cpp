/*
 * Values given on the command line override a configuration read from file, and the result is
 * validated. The caller's Setup then fills the service table, and the host starts and blocks until
 * it stops. writeEnvironmentFile replaces tmax.env through a temporary file and a rename, and adds
 * certificate lines only when all three client files exist. A usage error exits with 2 and any
 * later exception with 1.
 */
#include "monitor/run.h"

#include "monitor/access_log.h"
#include "monitor/host.h"
#include "platform/root.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <pthread.h>

namespace moxe::monitor {

bool writeEnvironmentFile(const std::filesystem::path& root, const std::string& address, int port,
                          bool tls) {
    const auto folder = root / "drive_c" / "WINDOWS" / "system32";
    std::filesystem::create_directories(folder);
    const auto target = folder / "tmax.env";
    const auto temporary = folder / "tmax.env.new";
    // A wildcard address is not one a client can reach; loopback is.
    const std::string host = address == "0.0.0.0" || address == "::" ? "127.0.0.1" : address;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << "[DELM_MOXEPRJ]\r\n"
            << "TMAX_HOST_ADDR=" << host << "\r\n"
            << "TMAX_HOST_PORT=" << port << "\r\n"
            << "TMAX_CONNECT_TIMEOUT=3\r\n";
        // The tls request survives only if all three client files are regular files; a filesystem
        // error left in ec counts as absent, so nothing throws here.
        if (tls) {
            const auto folder = root / "drive_c" / "WINDOWS" / "system32" / "tmax-tls";
            std::error_code ec;
            tls = std::filesystem::is_regular_file(folder / "ca.crt", ec) &&
                  std::filesystem::is_regular_file(folder / "client.crt", ec) &&
                  std::filesystem::is_regular_file(folder / "client.key", ec);
        }
        if (tls) {
            // The paths are written as the Windows client sees them, not as paths under root.
            const std::string dir = kRootTlsFolder;
            out << "TMAX_TLS_CA=" << dir << "\\ca.crt\r\n"
                << "TMAX_TLS_CERT=" << dir << "\\client.crt\r\n"
                << "TMAX_TLS_KEY=" << dir << "\\client.key\r\n";
        }
        // Flushing before the state check makes a failed write show up here, before the rename
        // could replace a good file.
        out.flush();
        if (!out) {
            throw std::runtime_error("cannot write " + temporary.string());
        }
    }
    // Readers see the old file or the new one, never half of one.
    std::filesystem::rename(temporary, target);
    // Reports whether the certificate lines went in, which can be false even when tls was asked.
    return tls;
}

int runMain(int argc, char** argv, const std::string& program, const Setup& setup) {
    CLI::App app{program + ": the service host of the survey statistics system"};
    // Each option stays empty unless given, so only options on the command line override the
    // file's values.
    std::optional<std::string> configFile;
    std::optional<std::string> db;
    std::optional<std::string> listen;
    std::optional<int> port;
    std::optional<unsigned> threads;
    std::optional<std::string> logTarget;
    bool writeEnv = false;
    std::optional<std::string> tlsCert;
    std::optional<std::string> tlsKey;
    std::optional<std::string> tlsClientCa;
    app.add_option("--config", configFile, "configuration file (default <root>/Ini/monitor.ini)");
    app.add_option("--db", db, "database: sqlite:PATH or postgresql://...");
    app.add_option("--listen", listen, "address to listen on (default 127.0.0.1)");
    app.add_option("--port", port, "port to listen on; 0 takes a free port")
        ->check(CLI::Range(0, 65535));
    app.add_option("--threads", threads, "worker threads (default: one per core)")
        ->check(CLI::Range(0u, 1024u));
    app.add_option("--log", logTarget, "access log file, or stderr");
    app.add_flag("--write-env", writeEnv,
                 "write the port in use into <root>/drive_c/WINDOWS/system32/tmax.env");
    app.add_option("--tls-cert", tlsCert, "serve TLS with this PEM certificate (Tls.CertFile)");
    app.add_option("--tls-key", tlsKey, "the PEM key of --tls-cert (Tls.KeyFile)");
    app.add_option("--tls-client-ca", tlsClientCa,
                   "PEM certificates that sign the clients' certificates (Tls.ClientCaFile)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit returns 0 for --help and similar, which stays 0; any real parse error becomes
        // 2.
        const int rc = app.exit(e);
        return rc == 0 ? 0 : 2;
    }

    // SIGINT/SIGTERM are taken by the host's own handler; until it runs they must not end
    // the program half-way, and SIGPIPE never should.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        Config config = defaultConfig();
        // The second argument tells whether the path came from --config rather than the default.
        loadConfigFile(configFile ? std::filesystem::path(*configFile) : defaultConfigPath(),
                       configFile.has_value(), config);
        if (db) {
            config.database = *db;
        }
        if (listen) {
            config.listenAddress = *listen;
        }
        if (port) {
            config.port = *port;
        }
        if (threads) {
            config.threads = *threads;
        }
        if (logTarget) {
            config.log = *logTarget;
        }
        if (tlsCert) {
            config.tlsCert = *tlsCert;
        }
        if (tlsKey) {
            config.tlsKey = *tlsKey;
        }
        if (tlsClientCa) {
            config.tlsClientCa = *tlsClientCa;
        }
        // Validated after the overrides, so the combination actually used is what gets checked.
        validate(config);

        ServiceTable services;
        if (setup) {
            setup(services, config);
        }
        AccessLog log(config.log);
        Host host(config, services, log);
        host.stopOnSignals(true);
        host.start();
        // Done after start: with --port 0 only the started host knows its port.
        if (writeEnv) {
            // The warning is printed only when TLS was configured yet the certificate lines were
            // left out.
            if (!writeEnvironmentFile(platform::systemRoot(), host.address(), host.port(),
                                      config.tls()) &&
                config.tls()) {
                std::cerr << program << ": tmax.env names no certificates: "
                          << "<root>/drive_c/WINDOWS/system32/tmax-tls holds no ca.crt, "
                          << "client.crt and client.key" << std::endl;
            }
        }
        std::cout << "listening on " << host.address() << ":" << host.port() << std::endl;
        // Blocks until the host stops, e.g. on SIGINT or SIGTERM.
        host.wait();
        log.info("stopped");
        return 0;
    } catch (const std::exception& e) {
        // Any exception from configuration, setup, start or the environment file ends here with
        // exit code 1.
        std::cerr << program << ": " << e.what() << std::endl;
        return 1;
    }
}

} // namespace moxe::monitor
