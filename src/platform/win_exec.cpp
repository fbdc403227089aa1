/*
 * Emulates WinExec. programCandidates splits the command line into possible program paths. WinExec
 * looks each one up through mapPath, and looks a bare name up in the two Windows folders as well.
 * spawn starts the first file found with posix_spawn, passing arguments split by
 * splitCommandLineArguments and converted to UTF-8. A detached thread reaps each child. When no
 * thread can be made, the pid waits in g_pending until a later WinExec polls it.
 */
#include "platform/win_exec.h"

#include "platform/paths.h"
#include "platform/root.h"
#include "text/cp949.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace moxe::platform {
namespace fs = std::filesystem;

namespace {

// Only space and tab count as blanks; other whitespace stays inside names and arguments.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

struct Candidate {
    std::string program; // Windows path as written
    std::string rest;    // the argument part of the line
};

// A candidate is cut at each blank that follows a non-blank, and its rest starts after that one
// blank. For "C:\A B\c.exe x" this gives "C:\A" with rest "B\c.exe x", then "C:\A B\c.exe" with
// rest "x", then the whole line. The whole line, trimmed, is added only when it differs from the
// last candidate, so "a b " ends with "a b" once.
std::vector<Candidate> programCandidates(std::string_view line) {
    while (!line.empty() && isBlank(line.front()))
        line.remove_prefix(1);
    std::vector<Candidate> out;
    if (line.empty())
        return out;
    if (line.front() == '"') {
        // A quoted path with no closing quote takes the rest of the line as the program and gets
        // no arguments.
        size_t close = line.find('"', 1);
        if (close == std::string_view::npos)
            out.push_back({std::string(line.substr(1)), {}});
        else
            out.push_back(
                {std::string(line.substr(1, close - 1)), std::string(line.substr(close + 1))});
        return out;
    }
    for (size_t i = 1; i < line.size(); ++i)
        if (isBlank(line[i]) && !isBlank(line[i - 1]))
            out.push_back({std::string(line.substr(0, i)), std::string(line.substr(i + 1))});
    std::string_view whole = line;
    while (!whole.empty() && isBlank(whole.back()))
        whole.remove_suffix(1);
    if (out.empty() || out.back().program != whole)
        out.push_back({std::string(whole), {}});
    return out;
}

bool hasSeparator(std::string_view name) {
    return name.find_first_of("\\/:") != std::string_view::npos;
}

// Only the last component is checked for a dot: "C:\dir.d\prog" becomes "C:\dir.d\prog.exe", and
// "a.b" is kept.
std::string withExtension(std::string name) {
    size_t sep = name.find_last_of("\\/:");
    std::string_view last =
        sep == std::string::npos ? std::string_view(name) : std::string_view(name).substr(sep + 1);
    if (last.find('.') == std::string_view::npos)
        name += ".exe";
    return name;
}

enum class Lookup { Found, NoFile, NoFolder };

// NoFile means the folder exists, or the path has no parent. WinExec then answers FILE_NOT_FOUND
// rather than PATH_NOT_FOUND.
Lookup lookupFile(const fs::path& path) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec))
        return Lookup::Found;
    fs::path parent = path.parent_path();
    if (parent.empty() || fs::is_directory(parent, ec))
        return Lookup::NoFile;
    return Lookup::NoFolder;
}

// Children whose waiting thread could not be started; reaped without blocking later.
std::mutex g_pendingMutex;
std::vector<pid_t> g_pending;

void reapPending() {
    std::lock_guard lock(g_pendingMutex);
    // An entry is dropped once its child is reaped, or when waitpid reports ECHILD because it is
    // not our child. Children still running stay for the next call.
    std::erase_if(g_pending, [](pid_t pid) {
        int status;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

void reapLater(pid_t pid) {
    try {
        // Creating the thread throws std::system_error on failure. The pid is then queued for
        // reapPending instead.
        std::thread([pid] {
            int status;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        std::lock_guard lock(g_pendingMutex);
        g_pending.push_back(pid);
    }
}

// Maps a posix_spawn error number onto the WinExec result codes. Anything not listed becomes
// OUT_OF_RESOURCES.
unsigned spawnError(int err, const fs::path& program) {
    switch (err) {
    case ENOENT: {
        // The file was there a moment ago: what is missing is its interpreter.
        std::error_code ec;
        return fs::exists(program, ec) ? WINEXEC_BAD_FORMAT : WINEXEC_FILE_NOT_FOUND;
    }
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
        return WINEXEC_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case ETXTBSY:
        return WINEXEC_ACCESS_DENIED;
    case ENOMEM:
        return WINEXEC_OUT_OF_MEMORY;
    case ENOEXEC:
    case ELIBBAD:
    case EINVAL:
    case EISDIR:
        return WINEXEC_BAD_FORMAT;
    default:
        return WINEXEC_OUT_OF_RESOURCES;
    }
}

unsigned spawn(const fs::path& program, const std::vector<std::string>& args) {
    std::vector<std::string> env;
    // Any MOXE_ROOT in our own environment is left out and replaced by systemRoot's value, so the
    // child sees exactly one.
    const std::string rootVar = "MOXE_ROOT=" + systemRoot().string();
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "MOXE_ROOT=", 10) != 0)
            env.emplace_back(*e);
    env.push_back(rootVar);

    std::vector<char*> argv;
    std::string argv0 = program.string();
    argv.push_back(argv0.data());
    // argv must point into mutable strings. The copies live until posix_spawn has returned.
    std::vector<std::string> argsCopy = args;
    for (auto& a : argsCopy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return WINEXEC_OUT_OF_MEMORY;
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return WINEXEC_OUT_OF_MEMORY;
    }
    // The started program belongs to the desktop, not to us: no terminal input, none of our
    // descriptors (sockets, files), default signal handling, its own session.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Every descriptor from 3 up is closed in the child. Standard output and error stay shared.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t mask;
    sigemptyset(&mask);
    // An empty mask means the child starts with no blocked signals, whichever thread of ours
    // calls.
    posix_spawnattr_setsigmask(&attr, &mask);
    sigset_t defaults;
    sigemptyset(&defaults);
    // These signals are reset to their default action, so a signal this process ignores is not
    // inherited as ignored.
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM,
                    SIGTSTP, SIGTTIN, SIGTTOU})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

    pid_t pid = -1;
    // posix_spawn returns its error number as the result instead of setting errno.
    int err = ::posix_spawn(&pid, argv0.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0)
        return spawnError(err, program);
    reapLater(pid);
    return WINEXEC_STARTED;
}

} // namespace

// For each argument, leading blanks are skipped, then characters are gathered until an unquoted
// blank. Quotes toggle grouping and are not copied.
std::vector<std::string> splitCommandLineArguments(std::string_view s) {
    std::vector<std::string> out;
    size_t i = 0;
    const size_t n = s.size();
    while (true) {
        while (i < n && isBlank(s[i]))
            ++i;
        if (i >= n)
            break;
        std::string arg;
        bool quoted = false;
        while (i < n) {
            char c = s[i];
            if (!quoted && isBlank(c))
                break;
            if (c == '\\') {
                size_t k = 0;
                while (i + k < n && s[i + k] == '\\')
                    ++k;
                if (i + k < n && s[i + k] == '"') {
                    // Three backslashes before a quote give one backslash and a literal quote. Two
                    // give one backslash, and the quote then toggles grouping.
                    arg.append(k / 2, '\\');
                    if (k % 2 == 1) {
                        arg += '"';
                        i += k + 1;
                    } else {
                        i += k; // the quote groups
                    }
                } else {
                    arg.append(k, '\\');
                    i += k;
                }
                continue;
            }
            if (c == '"') {
                // Inside quotes, "" yields one quote and the argument stays quoted. Outside, a
                // lone "" opens and closes grouping, so it gives one empty argument.
                if (quoted && i + 1 < n && s[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        // An argument is kept even when empty, as for "" above.
        out.push_back(std::move(arg));
    }
    return out;
}

unsigned WinExec(const char* cmdLine, unsigned) {
    // Children queued earlier are polled before anything else, including a null command line.
    reapPending();
    if (!cmdLine)
        return WINEXEC_FILE_NOT_FOUND;
    const std::vector<Candidate> candidates = programCandidates(cmdLine);
    if (candidates.empty())
        return WINEXEC_FILE_NOT_FOUND;
    bool anyFolder = false;
    // The first candidate whose file exists ends the search, whether access or spawn then succeeds
    // or fails.
    for (const Candidate& c : candidates) {
        std::string name = withExtension(c.program);
        std::vector<fs::path> places;
        if (hasSeparator(name)) {
            places.push_back(mapPath(name));
        } else {
            places.push_back(mapPath(name));
            places.push_back(mapPath("C:\\WINDOWS\\system32\\" + name));
            places.push_back(mapPath("C:\\WINDOWS\\" + name));
        }
        for (const fs::path& place : places) {
            Lookup found = lookupFile(place);
            // anyFolder is set when any place's folder exists, so FILE_NOT_FOUND wins over
            // PATH_NOT_FOUND across all candidates.
            if (found == Lookup::NoFile)
                anyFolder = true;
            if (found != Lookup::Found)
                continue;
            // A file that exists but may not be executed returns at once; no later candidate is
            // tried.
            if (::access(place.c_str(), X_OK) != 0)
                return errno == ENOENT ? WINEXEC_FILE_NOT_FOUND : WINEXEC_ACCESS_DENIED;
            std::vector<std::string> args;
            for (const std::string& a : splitCommandLineArguments(c.rest))
                args.push_back(text::toUtf8(a));
            return spawn(place, args);
        }
    }
    return anyFolder ? WINEXEC_FILE_NOT_FOUND : WINEXEC_PATH_NOT_FOUND;
}

} // namespace moxe::platform
