#pragma once
// A real moxe-monitor on a free loopback port over a test database, and calls to it through
// the client library's C API, with the request header the desktop program sends.
#include "support/child_process.h"
#include "support/temp_root.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace moxe::test {

class MonitorProcess {
public:
    // Starts moxe-monitor in `root` over `dbUrl`, waits until it listens and reads the
    // environment file it wrote. Fails the test (and throws) when it does not start.
    MonitorProcess(const TempRoot& root, const std::string& dbUrl);
    ~MonitorProcess();
    int port() const { return port_; }

private:
    std::unique_ptr<ChildProcess> child_;
    int port_ = 0;
};

struct Field {
    std::string name;
    std::variant<std::string, std::int32_t> value; // texts in UTF-8, sent in CP949
};

struct Operator {
    std::string userId = "7059";
    std::string name = "가나다";
    std::string orgCode = "DELM";
};

// The outcome of one tpcall.
class Reply {
public:
    Reply(int rc, int err, char* buf) : rc_(rc), err_(err), buf_(buf) {}
    ~Reply();
    Reply(Reply&& o) noexcept : rc_(o.rc_), err_(o.err_), buf_(o.buf_) { o.buf_ = nullptr; }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    Reply& operator=(Reply&& o) noexcept {
        std::swap(rc_, o.rc_);
        std::swap(err_, o.err_);
        std::swap(buf_, o.buf_);
        return *this;
    }

    bool ok() const { return rc_ >= 0; }
    int error() const { return err_; }
    // Occurrence `nth` of a field as UTF-8 text; nothing when absent.
    std::optional<std::string> text(const char* name, int nth = 0) const;
    std::optional<std::int64_t> integer(const char* name, int nth = 0) const;
    int occurrences(const char* name) const;

private:
    int rc_;
    int err_;
    char* buf_;
};

// Calls `service` with the header (operator, INF003 = service, INF001 = function) and the body.
Reply callService(const std::string& service, const std::string& function,
                  const std::vector<Field>& body, const Operator& op = {});

} // namespace moxe::test
