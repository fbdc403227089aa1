/*
 * Finds the system root once and caches it under a mutex. MOXE_ROOT is used when it is set and not
 * empty; otherwise the root is the folder above the executable's folder. setSystemRoot can replace
 * the cached value for every later call.
 */
#include "platform/root.h"

#include <cstdlib>
#include <mutex>
#include <optional>

namespace moxe::platform {
namespace {
std::mutex g_mutex;
std::optional<std::filesystem::path> g_root;
} // namespace

std::filesystem::path executableDir() {
    std::error_code ec;
    // When /proc/self/exe cannot be read, the working directory stands in for the executable's
    // folder.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::filesystem::current_path();
    return exe.parent_path();
}

std::filesystem::path systemRoot() {
    std::lock_guard lock(g_mutex);
    if (!g_root) {
        if (const char* env = std::getenv("MOXE_ROOT"); env && *env)
            g_root = std::filesystem::absolute(env).lexically_normal();
        else
            g_root = executableDir().parent_path();
    }
    return *g_root;
}

void setSystemRoot(std::filesystem::path root) {
    std::lock_guard lock(g_mutex);
    g_root = std::filesystem::absolute(root).lexically_normal();
}

} // namespace moxe::platform
