/*
 * Runs moxe-monitor as a child process and calls its services through the tmax client API. The
 * constructor waits for the "listening on" line, reads the port from it, and loads the client
 * environment, which is why tests create a MonitorProcess before any callService. callService
 * packs a FIELD buffer with the three INF002 operator values, INF003 and INF001, then the body
 * fields, converting texts from UTF-8 to CP949. It makes one tpcall and hands the resulting buffer
 * to a Reply. Reply owns that buffer until tpfree and reads fields back as UTF-8.
 */
#include "service_client.h"

#include "text/cp949.h"
#include "tmax/tmax.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace moxe::test {

MonitorProcess::MonitorProcess(const TempRoot& root, const std::string& dbUrl) {
    child_ = std::make_unique<ChildProcess>(
        MOXE_MONITOR_EXE,
        std::vector<std::string>{"--db", dbUrl, "--port", "0", "--threads", "2", "--write-env",
                                 "--log", (root.path() / "var" / "monitor.log").string()});
    auto line = child_->waitFor("listening on", std::chrono::seconds(20));
    if (!line) {
        ADD_FAILURE() << "moxe-monitor did not start; its log:\n"
                      << readFile(root.path() / "var" / "monitor.log");
        throw std::runtime_error("moxe-monitor did not start");
    }
    // The port is the digits after the last colon of the matched line; a line ending in ":41234"
    // gives 41234.
    port_ = std::stoi(line->substr(line->rfind(':') + 1));
    if (tmaxreadenv("C:\\WINDOWS\\system32\\tmax.env", "DELM_MOXEPRJ") < 0)
        throw std::runtime_error("tmaxreadenv failed");
}

MonitorProcess::~MonitorProcess() {
    // The client connection is closed before the child gets SIGTERM.
    tpend();
    child_->stop(SIGTERM);
}

Reply::~Reply() {
    tpfree(buf_);
}

std::optional<std::string> Reply::text(const char* name, int nth) const {
    // A moved-from Reply has a null buffer and answers nothing.
    if (!buf_)
        return std::nullopt;
    const char* v = fbgetvals(reinterpret_cast<FBUF*>(buf_), Fldid(name), nth);
    if (!v)
        return std::nullopt;
    return text::toUtf8(v);
}

std::optional<std::int64_t> Reply::integer(const char* name, int nth) const {
    auto t = text(name, nth);
    if (!t)
        return std::nullopt;
    // std::stoll throws when the field text is not a number.
    return std::stoll(*t);
}

int Reply::occurrences(const char* name) const {
    int n = 0;
    // Counts occurrences from 0 up to the first index with no value, so for n present occurrences
    // the indices are 0 to n-1.
    while (buf_ && fbgetvals(reinterpret_cast<FBUF*>(buf_), Fldid(name), n))
        ++n;
    return n;
}

Reply callService(const std::string& service, const std::string& function,
                  const std::vector<Field>& body, const Operator& op) {
    char* buf = tpalloc("FIELD", nullptr, 4096);
    if (!buf)
        throw std::runtime_error("tpalloc failed");
    auto* fb = reinterpret_cast<FBUF*>(buf);
    auto putText = [fb](const std::string& name, const std::string& utf8) {
        std::string cp = text::fromUtf8(utf8);
        if (fbput(fb, Fldid(name.c_str()), cp.c_str(), 0) < 0)
            throw std::runtime_error("fbput " + name);
    };
    // The three puts add occurrences 0, 1 and 2 of INF002 in the order user id, name, organisation
    // code.
    putText("INF002", op.userId);
    putText("INF002", op.name);
    putText("INF002", op.orgCode);
    putText("INF003", service);
    putText("INF001", function);
    for (const Field& f : body) {
        if (const auto* s = std::get_if<std::string>(&f.value)) {
            putText(f.name, *s);
        } else {
            std::int32_t v = std::get<std::int32_t>(f.value);
            // An integer field is stored as the raw 32-bit value, with length 0 passed as in the
            // text puts.
            if (fbput(fb, Fldid(f.name.c_str()), reinterpret_cast<const char*>(&v), 0) < 0)
                throw std::runtime_error("fbput " + f.name);
        }
    }
    char* out = buf;
    long olen = 0;
    int rc = tpcall(service.c_str(), buf, 0, &out, &olen, TPNOTRAN);
    // gettperrno is read only when tpcall fails; a successful call reports 0.
    int err = rc < 0 ? gettperrno() : 0;
    // A reply replaces (and releases) the request buffer; without one `out` is still it.
    return Reply(rc, err, out);
}

} // namespace moxe::test
