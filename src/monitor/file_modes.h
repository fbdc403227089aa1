#pragma once
// Files of the host that hold what operators read or how to reach the host (the access log,
// the clients' environment file) are readable by their owner only, and by the group where
// the configuration says so, whatever the umask of the process.
#include <filesystem>
#include <sys/types.h>

namespace moxe::monitor {

// 0600, or 0640 with `groupRead`.
mode_t privateFileMode(bool groupRead) noexcept;

// Creates `path` empty with `mode` when it is missing, and sets `mode` on it when it exists
// (a file left by an older version, or made under a wider umask). Throws
// std::system_error when the file can be neither made nor changed.
void preparePrivateFile(const std::filesystem::path& path, mode_t mode);

} // namespace moxe::monitor
