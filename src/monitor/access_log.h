#pragma once
// The host's log: one line per call (time, operator, service, status, microseconds) and the
// host's own events, to a file or to standard error.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace spdlog {
class logger;
}

namespace moxe::monitor {

class AccessLog {
public:
    // `target`: a file path (appended to, folders created) or "stderr". Throws
    // std::runtime_error when the file cannot be opened.
    explicit AccessLog(const std::string& target);
    ~AccessLog();

    // One call. `userId` and `service` are CP949 as received; `status` "OK", "FAIL" or an
    // error name; `subject` the client certificate's subject on a secure connection ("-" for
    // none), empty on a plain one: the line then ends "cert=SUBJECT".
    void call(std::string_view userId, std::string_view service, std::string_view status,
              std::chrono::microseconds elapsed, std::string_view detail = {},
              std::string_view subject = {});
    // An event of the host itself (start, stop, refused connections), UTF-8.
    void info(std::string_view message);
    void warn(std::string_view message);
    void flush();

private:
    std::shared_ptr<spdlog::logger> logger_;
};

} // namespace moxe::monitor
