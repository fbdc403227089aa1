/*
 * Implements the installed root and the running monitor for end-to-end tests. The root copies the
 * three built programs into its bin, runs moxe-admin (asserting success) and moxe-stat from there,
 * and makes the certificates. Monitor starts moxe-monitor with arguments built from the root and
 * reads its address from the output. Two helpers give shifted local dates and their dashed form.
 */
#include "e2e_support.h"

#include <chrono>
#include <csignal>
#include <ctime>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace moxe::test {
namespace fs = std::filesystem;

InstalledRoot::InstalledRoot() {
    // Overwrites any existing copy, so a rebuilt program always replaces the one in bin.
    for (const char* exe : {MOXE_ADMIN_EXE, MOXE_MONITOR_EXE, MOXE_STAT_EXE})
        fs::copy_file(exe, bin() / fs::path(exe).filename(), fs::copy_options::overwrite_existing);
}

void InstalledRoot::admin(const std::vector<std::string>& args) const {
    RunResult r = runProgram(program("moxe-admin"), args);
    // A fatal gtest assertion only returns from this function, so callers continue after a failed
    // admin call.
    ASSERT_EQ(r.code, 0) << r.out << r.err;
}

RunResult InstalledRoot::stat(const std::vector<std::string>& args, const fs::path& workDir) const {
    return runProgram(program("moxe-stat"), args, workDir);
}

void InstalledRoot::makePki() const {
    const std::string dir = pki().string();
    admin({"pki", "init", dir});
    admin({"pki", "issue", dir, "monitor", "--server", "127.0.0.1"});
    admin({"pki", "issue", dir, "client", "--client"});
    // The client's authority, certificate and key are copied into the desktop side's system
    // folder.
    const fs::path desk = path() / "drive_c" / "WINDOWS" / "system32" / "tmax-tls";
    fs::create_directories(desk);
    for (const char* file : {"ca.crt", "client.crt", "client.key"})
        fs::copy_file(pki() / file, desk / file, fs::copy_options::overwrite_existing);
}

namespace {
std::vector<std::string> monitorArgs(const InstalledRoot& root, bool tls) {
    // Port 0 lets the system choose a free port, which the monitor then prints.
    std::vector<std::string> args{"--port", "0", "--write-env", "--threads", "2"};
    if (tls) {
        const fs::path pki = root.pki();
        args.insert(args.end(),
                    {"--tls-cert", (pki / "monitor.crt").string(), "--tls-key",
                     (pki / "monitor.key").string(), "--tls-client-ca", (pki / "ca.crt").string()});
    }
    return args;
}
} // namespace

Monitor::Monitor(const InstalledRoot& root, bool tls)
    : process_(
          std::make_unique<ChildProcess>(root.program("moxe-monitor"), monitorArgs(root, tls))) {
    const std::string prefix = "listening on ";
    // The address is whatever follows the prefix on the first matching line within 30 seconds; if
    // no such line comes, address_ stays empty.
    if (auto line = process_->waitFor(prefix, std::chrono::seconds(30)))
        address_ = line->substr(line->find(prefix) + prefix.size());
}

int Monitor::stop() {
    return process_->stop(SIGTERM);
}

std::string localDate(int days) {
    // Shifts now by whole days of 86400 seconds before converting to local time, e.g. -5 gives the
    // date five days ago.
    std::time_t now = std::time(nullptr) + static_cast<std::time_t>(days) * 86400;
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[16];
    // Eight digits and the terminating null fit in the 16-byte buffer.
    std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
    return buf;
}

std::string dashed(const std::string& d) {
    // Takes the first eight characters as year, month and day: "20240105" becomes "2024-01-05".
    return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2);
}

} // namespace moxe::test
