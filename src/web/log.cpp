/*
 * Writes each log line to standard error, prefixed with the local time to the second. The text is
 * built before the mutex is taken, the mutex keeps lines from concurrent threads from
 * interleaving, and each line is flushed.
 */
#include "web/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace moxe::web {

void logLine(std::string_view line) {
    static std::mutex mutex;
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::string out = stamp;
    out += ' ';
    out += line;
    out += '\n';
    std::lock_guard lock(mutex);
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

} // namespace moxe::web
