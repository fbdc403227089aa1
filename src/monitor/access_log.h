#pragma once
// The host's log: one line per call, saying who read what from where, and the host's own
// events; to a file that rotates by size, or to standard error. A call's line:
//
//   2026-12-12 20:01:02.123456 call peer=127.0.0.1:40312 user=7059 service=MOXET250Q
//       function=S01 subject=20240105-3 result=OK time=812us
//
// (one line; `subject` is what the service read, "-" when it names nothing; `result` OK,
// FAIL or the error name; a failed call adds its reason in parentheses). Texts from the wire
// are CP949 of any bytes: they are written as UTF-8 with control bytes as '?' and blanks as
// '_', so a field never spans two words or lines.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace spdlog {
class logger;
}

namespace moxe::monitor {

struct LogFileOptions {
    std::size_t maxBytes = 10u << 20; // a file is rotated when the next line would pass this
    std::size_t files = 5;            // rotated files kept beside the current one
    bool groupRead = false;           // 0640 instead of 0600
};

// One call, as the access log records it. Texts as received (CP949).
struct CallRecord {
    std::string_view peer; // "address:port"
    std::string_view userId;
    std::string_view service;
    std::string_view function;
    std::string_view subject;
    std::string_view result; // "OK", "FAIL" or an error name
    std::chrono::microseconds elapsed{};
    std::string_view detail; // why a call failed (UTF-8 or ASCII), or empty
    // The client certificate's subject on a secure connection ("-" for none), empty on a
    // plain one: the line then ends "cert=SUBJECT".
    std::string_view cert;
};

class AccessLog {
public:
    // `target`: a file path (appended to, folders created, readable by its owner only) or
    // "stderr". Throws std::runtime_error when the file cannot be opened.
    explicit AccessLog(const std::string& target, const LogFileOptions& options = {});
    ~AccessLog();

    void call(const CallRecord& record);
    // An event of the host itself (start, stop, refused connections), UTF-8.
    void info(std::string_view message);
    void warn(std::string_view message);
    void flush();

private:
    std::shared_ptr<spdlog::logger> logger_;
};

} // namespace moxe::monitor
