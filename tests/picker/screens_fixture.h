#pragma once
// Support for the window tests of the picker and the main window: a temporary installation
// whose survey database is made with moxe-admin from a fixture folder and served by a real
// moxe-monitor on a free loopback port, or served instead by moxe-screens-host from scripted
// replies; and mouse double-clicks on grid rows.
#include "support/child_process.h"
#include "support/temp_root.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace moxe::widgets {
class StringGrid;
}

namespace moxe::test {

// The fixture folder tests/picker/data/<name>.
std::filesystem::path screensFixture(const std::string& name);

// A temporary root (the working directory is its bin folder) with a survey database made by
// `moxe-admin init` and `moxe-admin import` of a copy of the fixture folder `fixture`, and
// moxe-monitor serving it on a free port; the monitor has written the root's tmax.env.
// `prepare` may change the copied CSV files before the import. Throws std::runtime_error
// (after a test failure that says why) when a step does not work. The monitor is stopped
// when the object goes.
class SurveyServer {
public:
    explicit SurveyServer(const std::string& fixture = "surveys",
                          const std::function<void(const std::filesystem::path&)>& prepare = {});
    ~SurveyServer();
    TempRoot& root() { return *root_; }
    int port() const { return port_; }
    // Stops the monitor (SIGTERM); the environment file stays, naming a port nobody serves.
    void stopMonitor();

private:
    std::unique_ptr<TempRoot> root_;
    std::unique_ptr<ChildProcess> monitor_;
    int port_ = 0;
};

// moxe-screens-host in the current system root (make a TempRoot first), on a free port, with
// the root's tmax.env written for it. Stopped when the object goes.
class ScriptedHost {
public:
    ScriptedHost();
    ~ScriptedHost();
    // The reply of `service` from now on: "NAME value" lines in UTF-8, "FAIL text" to fail.
    void script(const std::string& service, const std::vector<std::string>& lines);
    // The calls so far, one line each: the service, then tab-separated NAME=value fields.
    std::vector<std::string> requests() const;

private:
    std::unique_ptr<ChildProcess> host_;
};

// Double-clicks the cell (col, row) of `grid` with the mouse, as an operator does.
void doubleClickCell(widgets::StringGrid& grid, int col, int row);

// Replaces a launcher of the installation (a Windows path under drive_c, e.g.
// "Program Files/Windows NT/Accessories/wordpad.exe") with a script that appends its working
// folder and arguments to `record`, one line "cwd|arg1|arg2...", and exits.
void installRecorder(const TempRoot& root, const std::string& driveCPath,
                     const std::filesystem::path& record);

// Waits up to five seconds for `file` to exist and hold a whole line; its text then.
std::string waitForRecord(const std::filesystem::path& file);

} // namespace moxe::test
