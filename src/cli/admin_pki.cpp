/*
 * Registers moxe-admin's pki subcommand with its init and issue children. It returns a function
 * that later runs whichever child was parsed, through the pki library. Parsed values go into a
 * shared PkiArgs that CLI11 fills during parsing and the function reads afterwards, so it must be
 * called only after app.parse.
 */
#include "cli/admin_pki.h"

#include "cli/pki.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace moxe::admin {

namespace {

struct PkiArgs {
    std::string dir;
    std::string name;
    std::vector<std::string> serverHosts;
    bool client = false;
    CLI::App* init = nullptr;
    CLI::App* issue = nullptr;
};

} // namespace

std::function<int()> addPkiCommand(CLI::App& app) {
    // Shared ownership keeps the fields CLI11 writes into alive as long as the returned function,
    // beyond this function's return.
    auto args = std::make_shared<PkiArgs>();
    auto* pki = app.add_subcommand("pki", "보안 연결(TLS)의 인증서를 만듭니다");
    pki->require_subcommand(1);
    args->init = pki->add_subcommand("init", "DIR에 인증 기관(ca.crt, ca.key)을 만듭니다");
    args->init->add_option("DIR", args->dir, "인증서 폴더")->required();
    args->issue = pki->add_subcommand(
        "issue", "DIR의 인증 기관이 서명한 DIR/NAME.crt, DIR/NAME.key를 만듭니다");
    args->issue->add_option("DIR", args->dir, "인증서 폴더")->required();
    args->issue->add_option("NAME", args->name, "인증서 이름 (접속 기록에 남는 주체)")->required();
    auto* server = args->issue->add_option(
        "--server", args->serverHosts, "서버 인증서: 클라이언트가 접속하는 호스트 이름이나 주소");
    auto* client = args->issue->add_flag("--client", args->client, "클라이언트 인증서");
    // Each flag excludes the other, so giving both is a parse error; giving neither is caught when
    // the returned function runs.
    server->excludes(client);
    client->excludes(server);

    return [args]() {
        try {
            // pki requires exactly one child, so when init was not parsed the command is issue.
            if (args->init->parsed()) {
                pki::initAuthority(args->dir);
                std::cout << args->dir << "/ca.crt, " << args->dir << "/ca.key\n";
                return 0;
            }
            // With neither --server nor --client, the run stops with usage code 2 before anything
            // is read or written.
            if (!args->client && args->serverHosts.empty()) {
                std::cerr << "moxe-admin: pki issue needs --server HOST... or --client\n";
                return 2;
            }
            pki::issue(args->dir, args->name, args->client ? pki::Role::Client : pki::Role::Server,
                       args->serverHosts);
            std::cout << args->dir << "/" << args->name << ".crt, " << args->dir << "/"
                      << args->name << ".key\n";
            return 0;
        } catch (const std::exception& e) {
            // Errors from the pki library end here with exit code 1, so they never reach main's
            // handlers.
            std::cerr << "moxe-admin: " << e.what() << "\n";
            return 1;
        }
    };
}

} // namespace moxe::admin
