/*
 * Sets operators' password hashes in the database for moxe-admin. A password comes from two hidden
 * entries on a terminal, from one piped line, or from store::randomPassword. It is stored through
 * store::hashPassword and setPasswordHash. runPasswd needs addPasswdCommand to have filled its
 * PasswdCommand during parsing. For the demo data set, setDemoPassword gives the operator with ID
 * 7059 a random password and keeps it in an owner-only file, written through a temporary file and
 * a rename.
 */
#include "cli/admin_passwd.h"

#include "platform/root.h"
#include "store/db.h"
#include "store/passwords.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace moxe::cli {
namespace {

constexpr std::string_view kDemoOperator = "7059";

// One line of standard input without its line end; nothing at end of input or when the line
// is longer than any password we accept (the rest of the line is not kept anywhere).
std::optional<std::string> readLine() {
    std::string line;
    for (int c; (c = std::getchar()) != EOF;) {
        if (c == '\n')
            break;
        // Bytes past kMaxPasswordBytes + 2 are read and dropped. The kept line stays bounded yet
        // still too long for newPassword to accept. Reading goes on to the line end so the next
        // read starts on the next line.
        if (line.size() > store::kMaxPasswordBytes + 1)
            continue;
        line += static_cast<char>(c);
    }
    // An empty line at end of input means no input at all; an empty line ended by a newline
    // returns an empty string.
    if (line.empty() && std::feof(stdin))
        return std::nullopt;
    // Drops the carriage return of a CRLF line end.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// A line typed on the terminal without echo; the terminal's settings come back afterwards.
std::optional<std::string> askHidden(const char* prompt) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    termios old{};
    // When standard input has no terminal settings, the line is read as it is and nothing is
    // restored afterwards.
    bool restore = tcgetattr(STDIN_FILENO, &old) == 0;
    if (restore) {
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also discards input typed before the prompt, so it is not taken as the
        // password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::optional<std::string> line = readLine();
    if (restore)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    // The Enter key was not echoed, so this newline moves output past the prompt.
    std::fputc('\n', stderr);
    return line;
}

// The new password from standard input, or nothing after saying why on standard error.
std::optional<std::string> newPassword() {
    std::optional<std::string> password;
    if (isatty(STDIN_FILENO)) {
        password = askHidden("새 비밀번호: ");
        std::optional<std::string> again = askHidden("새 비밀번호 확인: ");
        // When either entry hit end of input, the comparison is skipped and the missing password
        // is reported as empty below.
        if (password && again && *password != *again) {
            std::cerr << "moxe-admin: 두 번 입력한 비밀번호가 다릅니다. 바꾸지 않았습니다.\n";
            return std::nullopt;
        }
    } else {
        password = readLine();
    }
    // Every source goes through the same checks in this order: empty, too long, embedded NUL; the
    // first failure is the one reported.
    if (!password || password->empty()) {
        std::cerr << "moxe-admin: 비밀번호가 비어 있습니다. 바꾸지 않았습니다.\n";
        return std::nullopt;
    }
    if (password->size() > store::kMaxPasswordBytes) {
        std::cerr << "moxe-admin: 비밀번호는 " << store::kMaxPasswordBytes
                  << "바이트를 넘을 수 없습니다. 바꾸지 않았습니다.\n";
        return std::nullopt;
    }
    if (password->find('\0') != std::string::npos) {
        std::cerr << "moxe-admin: 비밀번호에 NUL 문자가 있습니다. 바꾸지 않았습니다.\n";
        return std::nullopt;
    }
    return password;
}

// Writes `text` to `file` readable by its owner only, whatever the umask: a temporary file
// created 0600, then renamed over the old one.
void writePrivate(const std::filesystem::path& file, const std::string& text) {
    const std::filesystem::path tmp = file.string() + ".new";
    ::unlink(tmp.c_str());
    // O_EXCL with any leftover removed just above makes the file this call's own; the 0600 here
    // can only lose bits to the umask.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error(tmp.string() + ": " + std::strerror(errno));
    // fchmod sets exactly 0600 whatever the umask left, and fsync puts the text on disk before the
    // rename makes it the visible file.
    bool ok = ::fchmod(fd, 0600) == 0 &&
              ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
              ::fsync(fd) == 0;
    // errno is kept before close, which may change it.
    int saved = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(tmp.c_str(), file.c_str()) != 0) {
        // When the writes and close succeeded, the failure was the rename's and errno is its;
        // otherwise the earlier saved error is reported.
        saved = ok ? errno : saved;
        ::unlink(tmp.c_str());
        throw std::runtime_error(file.string() + ": " + std::strerror(saved));
    }
}

} // namespace

void addPasswdCommand(CLI::App& app, PasswdCommand& cmd) {
    cmd.command = app.add_subcommand(
        "passwd", "사용자의 로그인 비밀번호를 정합니다 (표준 입력에서: 터미널이면 두 번, "
                  "파이프면 한 줄)");
    cmd.command->add_option("ID", cmd.userId, "사용자 ID")->required();
    cmd.command->add_flag("--random", cmd.random,
                          "임의의 비밀번호를 정하고 표준 출력에 한 번 보여 줍니다");
}

int runPasswd(const PasswdCommand& cmd, const std::string& url) {
    // The database is opened before a password is asked for, so a bad URL fails without prompting.
    auto db = store::Connection::open(url, store::OpenMode::existing);
    std::optional<std::string> password =
        cmd.random ? std::optional<std::string>(store::randomPassword()) : newPassword();
    if (!password)
        return 1;
    // setPasswordHash returns false for an ID it does not find, and nothing is changed.
    if (!store::setPasswordHash(*db, cmd.userId, store::hashPassword(*password))) {
        std::cerr << "moxe-admin: 사용자 '" << cmd.userId
                  << "'가 없습니다. 바꾸지 않았습니다 (사용자는 operators.csv로 가져옵니다).\n";
        return 1;
    }
    // A random password is shown only here, once it is stored, and is the only thing on standard
    // output; a typed password is confirmed on standard error.
    if (cmd.random)
        std::cout << *password << "\n";
    else
        std::cerr << "사용자 '" << cmd.userId << "'의 비밀번호를 바꾸었습니다.\n";
    return 0;
}

std::string setDemoPassword(store::Connection& db, const std::filesystem::path& file) {
    std::string password = store::randomPassword();
    if (!store::setPasswordHash(db, kDemoOperator, store::hashPassword(password)))
        throw std::runtime_error("the demo operator 7059 is missing");
    writePrivate(file, password + "\n");
    return password;
}

std::filesystem::path demoPasswordFile() {
    return platform::systemRoot() / "var" / "demo-password";
}

} // namespace moxe::cli
