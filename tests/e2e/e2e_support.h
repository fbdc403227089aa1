#pragma once
// End-to-end support: an installation root laid out from the source's install/ tree with the
// built programs copied into its bin (so they find the root as the folder above their own),
// programs run to their end with their output captured, and a running moxe-monitor.
#include "support/child_process.h"
#include "support/run_program.h"
#include "support/temp_root.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace moxe::test {

// A temporary installation with moxe-admin, moxe-monitor and moxe-stat in its bin. It becomes
// the process's system root and MOXE_ROOT, which the programs inherit.
class InstalledRoot {
public:
    InstalledRoot();
    const std::filesystem::path& path() const { return root_.path(); }
    std::filesystem::path bin() const { return root_.bin(); }
    std::filesystem::path program(const std::string& name) const { return bin() / name; }
    // Makes bin the working directory, as the window needs (restored at the end).
    void enterBin() { root_.enterBin(); }
    TempRoot& tempRoot() { return root_; }
    // moxe-admin with `args`, which must succeed (a test assertion otherwise).
    void admin(const std::vector<std::string>& args) const;
    // The certificates of the secure link as ./run makes them with moxe-admin pki: an
    // authority in <root>/var/pki, the monitor's certificate for 127.0.0.1, and the root's
    // client certificate copied beside tmax.env (drive_c/WINDOWS/system32/tmax-tls).
    void makePki() const;
    std::filesystem::path pki() const { return path() / "var" / "pki"; }
    // moxe-stat with `args`, started in `workDir` (the test's own folder when empty).
    RunResult stat(const std::vector<std::string>& args,
                   const std::filesystem::path& workDir = {}) const;

private:
    TempRoot root_;
};

// moxe-monitor of a root on a free loopback port (--port 0 --write-env), running until stop()
// or destruction; with `tls`, over TLS with the certificates of root.makePki(), requiring
// client certificates.
class Monitor {
public:
    explicit Monitor(const InstalledRoot& root, bool tls = false);
    // "127.0.0.1:PORT" from the monitor's "listening on" line; empty when it never came.
    const std::string& address() const { return address_; }
    // Stops it with SIGTERM; returns its exit status.
    int stop();

private:
    std::unique_ptr<ChildProcess> process_;
    std::string address_;
};

// Today's local date plus `days`, as YYYYMMDD.
std::string localDate(int days);
// YYYY-MM-DD of a YYYYMMDD text.
std::string dashed(const std::string& yyyymmdd);

} // namespace moxe::test
