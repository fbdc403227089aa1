/*
 * Builds the fixtures for the picker window tests and simulates mouse input on their grids.
 * SurveyServer makes a temporary root, copies a fixture folder into it, builds the database with
 * two admin runs, then starts the monitor and keeps it until destruction. ScriptedHost starts the
 * scripted host in whatever system root is current and exchanges text files with it under var. The
 * launcher helpers go together: installRecorder writes a shell script that appends one line per
 * launch, and waitForRecord polls for that line.
 */
#include "screens_fixture.h"

#include "platform/root.h"
#include "widgets/string_grid.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace moxe::test {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Runs a program to its end; its output lines, or a test failure and an exception.
void runToEnd(const fs::path& program, const std::vector<std::string>& args) {
    // Reads output until readLine yields nothing, so the log of a failed run can go into the
    // failure message.
    ChildProcess child(program, args);
    std::string output;
    while (auto line = child.readLine(60s))
        output += *line + "\n";
    // An exit code that does not arrive within 60 s is empty and counts as a failure, reported as
    // -1.
    const auto code = child.wait(60s);
    if (code != 0) {
        ADD_FAILURE() << program.filename() << " failed (" << code.value_or(-1) << "):\n" << output;
        throw std::runtime_error(program.filename().string() + " failed");
    }
}

// Starts a host program with --port 0 --write-env; returns its port once it listens.
int startHost(std::unique_ptr<ChildProcess>& child, const fs::path& program,
              std::vector<std::string> args) {
    const fs::path log = platform::systemRoot() / "var" / "monitor.log";
    args.insert(args.end(),
                {"--port", "0", "--threads", "2", "--write-env", "--log", log.string()});
    child = std::make_unique<ChildProcess>(program, args);
    const auto line = child->waitFor("listening on", 20s);
    if (!line) {
        ADD_FAILURE() << program.filename() << " did not start; its log:\n" << readFile(log);
        throw std::runtime_error(program.filename().string() + " did not start");
    }
    return std::stoi(line->substr(line->rfind(':') + 1));
}

} // namespace

fs::path screensFixture(const std::string& name) {
    return fs::path(MOXE_SCREENS_TEST_DATA) / name;
}

SurveyServer::SurveyServer(const std::string& fixture,
                           const std::function<void(const fs::path&)>& prepare) {
    // The database path and the copied fixture both lie under this root, so the root must exist
    // before any other step.
    root_ = std::make_unique<TempRoot>();
    root_->enterBin();
    const fs::path data = root_->path() / "import";
    fs::copy(screensFixture(fixture), data, fs::copy_options::recursive);
    if (prepare)
        prepare(data);
    const std::string db = "sqlite:" + (root_->path() / "var" / "moxe.db").string();
    // The import needs the schema made by init, and the monitor starts only after the import, so
    // it never serves a partly filled database.
    runToEnd(MOXE_ADMIN_EXE, {"--db", db, "init"});
    runToEnd(MOXE_ADMIN_EXE, {"--db", db, "import", data.string()});
    port_ = startHost(monitor_, MOXE_MONITOR_EXE, {"--db", db});
}

SurveyServer::~SurveyServer() {
    stopMonitor();
}

void SurveyServer::stopMonitor() {
    // Resetting the pointer makes a second call, such as the one from the destructor after an
    // explicit stop, do nothing.
    if (monitor_) {
        monitor_->stop(SIGTERM);
        monitor_.reset();
    }
}

ScriptedHost::ScriptedHost() {
    // The returned port is unused; tests reach the host through the environment file it writes.
    startHost(host_, MOXE_SCREENS_HOST_EXE, {});
}

ScriptedHost::~ScriptedHost() {
    if (host_)
        host_->stop(SIGTERM);
}

void ScriptedHost::script(const std::string& service, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    // Replaces any earlier script of the service, and the host reads it on each later call.
    writeFile(platform::systemRoot() / "var" / "script" / (service + ".txt"), text);
}

std::vector<std::string> ScriptedHost::requests() const {
    // A missing log gives whatever readFile returns for it, which is an empty list if that text is
    // empty.
    std::istringstream in(readFile(platform::systemRoot() / "var" / "requests.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void doubleClickCell(widgets::StringGrid& grid, int col, int row) {
    const QRect cell = grid.CellRect(col, row);
    QWidget* target = grid.viewport();
    // A cell of the fixed row or column lies in a header, outside the viewport.
    if (QWidget* at = grid.childAt(cell.center()))
        target = at;
    // The centre comes in grid coordinates and must be mapped into the coordinates of the widget
    // that gets the events.
    const QPoint p = target->mapFrom(&grid, cell.center());
    // The events of a real double-click: press, release, press, double-click, release.
    QTest::mouseClick(target, Qt::LeftButton, {}, p);
    QTest::mousePress(target, Qt::LeftButton, {}, p);
    // Sent directly, not through QTest, so the widget sees a MouseButtonDblClick event between the
    // second press and release.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, p, target->mapToGlobal(p), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dbl);
    QTest::mouseRelease(target, Qt::LeftButton, {}, p);
}

void installRecorder(const TempRoot& root, const std::string& driveCPath, const fs::path& record) {
    const fs::path launcher = root.path() / "drive_c" / driveCPath;
    // Joins the physical working folder and each argument with '|': run in /w with arguments a and
    // b, it appends "/w|a|b".
    std::string script = "#!/bin/sh\n"
                         "line=$(pwd -P)\n"
                         "for a in \"$@\"; do line=\"$line|$a\"; done\n"
                         "printf '%s\\n' \"$line\" >> '" +
                         record.string() + "'\n";
    writeFile(launcher, script);
    // Owner execute permission lets the installation run the script; everyone else may only read
    // it.
    fs::permissions(launcher,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

std::string waitForRecord(const fs::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = readFile(file);
        // A trailing newline marks a finished line, because printf writes its newline last.
        if (!text.empty() && text.back() == '\n')
            return text;
        std::this_thread::sleep_for(20ms);
    }
    // At the deadline, returns the current contents, which may be empty or a partial line.
    return readFile(file);
}

} // namespace moxe::test
