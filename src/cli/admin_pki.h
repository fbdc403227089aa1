#pragma once
// moxe-admin pki: the certificates of the secure link.
//   moxe-admin pki init DIR
//   moxe-admin pki issue DIR NAME --server HOST [HOST...]
//   moxe-admin pki issue DIR NAME --client
#include <functional>

namespace CLI {
class App;
}

namespace moxe::admin {

// Adds the "pki" subcommand to `app`. The function returned runs it once `app` has parsed a
// command line that chose it; it returns the exit code (0 done, 1 refused with the reason on
// standard error, 2 a usage error).
std::function<int()> addPkiCommand(CLI::App& app);

} // namespace moxe::admin
