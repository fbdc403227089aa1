#pragma once
// Operator passwords in moxe-admin:
//   moxe-admin passwd ID [--random]   sets operator ID's password: read from standard input
//                                     (asked twice without echo on a terminal, one line from a
//                                     pipe), or a random one printed once on standard output
// and the demo operator's random password that `moxe-admin demo` writes to
// <root>/var/demo-password.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <string>

namespace moxe::store {
class Connection;
}

namespace moxe::cli {

struct PasswdCommand {
    CLI::App* command = nullptr;
    std::string userId;
    bool random = false;
};

// Adds the passwd subcommand to `app`; its options land in `cmd`, which must outlive parsing.
void addPasswdCommand(CLI::App& app, PasswdCommand& cmd);

// Runs it against the database `url`: 0 done, 1 refused (unknown operator, empty or
// mismatched password, the reason on standard error).
int runPasswd(const PasswdCommand& cmd, const std::string& url);

// Gives the demo operator a random password, writes it to `file` (mode 0600, replaced
// atomically) and returns it. Throws on failure.
std::string setDemoPassword(store::Connection& db, const std::filesystem::path& file);

// The demo operator's password file of the root.
std::filesystem::path demoPasswordFile();

} // namespace moxe::cli
