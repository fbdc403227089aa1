/*
 * Implements the hand-written test client and its helpers. Raw owns one blocking loopback TCP
 * socket: it sends whole buffers under a 5 s send timeout, reads exact byte counts against a
 * deadline, decodes one reply frame at a time (the header first, then the body length it
 * announces) and detects when the host closes. headerFor and frame build request frames, and
 * echoWorks runs one ECHO call on a new connection. residentKiB and peakResidentKiB read the
 * current and peak resident memory of a process from /proc.
 */
#include "raw_client.h"

#include "support/temp_root.h"
#include "text/cp949.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace moxe::test {

using Clock = std::chrono::steady_clock;

Raw::Raw(int port, int receiveBuffer) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) {
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    // The 5 s send timeout keeps send() from blocking forever when the host stops reading; the
    // blocked call then returns -1 and send reports false.
    const timeval sendTimeout{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed socket() is caught here too, with connect skipped, so errno still names the socket
    // error.
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        // errno is copied first, because close may change it.
        const std::string why = std::strerror(errno);
        if (fd_ >= 0) {
            ::close(fd_);
        }
        throw std::runtime_error("cannot connect: " + why);
    }
}

void Raw::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool Raw::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // send may take only part of the buffer, so the loop passes on the rest. A return of 0 or
        // an error, including the send timeout, stops it.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool Raw::read(std::string& out, std::size_t n, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    out.resize(n);
    std::size_t have = 0;
    while (have < n) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd_, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
            return false;
        }
        const ssize_t got = ::recv(fd_, out.data() + have, n - have, 0);
        if (got <= 0) {
            return false;
        }
        have += static_cast<std::size_t>(got);
    }
    return true;
}

// Each of the two reads gets the full timeout, so a whole reply may take up to twice timeout.
std::optional<wire::Reply> Raw::reply(std::uint32_t* callId, std::chrono::milliseconds timeout) {
    std::string header;
    if (!read(header, wire::kHeaderBytes, timeout)) {
        return std::nullopt;
    }
    wire::FrameHeader h;
    wire::Limits limits;
    limits.maxFrameBytes = 64u << 20;
    if (wire::decodeHeader(header, limits, h) != wire::DecodeError::None) {
        return std::nullopt;
    }
    std::string body;
    if (!read(body, h.bodyLength, timeout)) {
        return std::nullopt;
    }
    wire::Reply r;
    if (wire::decodeReplyBody(body, limits, r) != wire::DecodeError::None) {
        return std::nullopt;
    }
    if (callId != nullptr) {
        *callId = h.callId;
    }
    return r;
}

bool Raw::closedWithin(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // Drains and discards up to 64 KiB per read, so reply data left unread does not hide the
    // close.
    std::vector<char> sink(64 * 1024);
    while (Clock::now() < deadline) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            const ssize_t n = ::recv(fd_, sink.data(), sink.size(), 0);
            if (n <= 0) {
                return true;
            }
        }
    }
    return false;
}

wire::FieldBuffer headerFor(const std::string& service) {
    wire::FieldBuffer b;
    b.putText("INF002", "7059");
    b.putText("INF002", text::cp949("가나다"));
    b.putText("INF002", "DELM");
    b.putText("INF003", service);
    b.putText("INF001", "S01");
    return b;
}

std::string frame(const std::string& service, const wire::FieldBuffer& fields,
                  std::uint32_t callId) {
    std::string f;
    wire::encodeRequest(callId, 0, service, fields, f);
    return f;
}

std::string frame(const std::string& service) {
    return frame(service, headerFor(service));
}

// fields.size() == 5 matches the five fields headerFor writes, which ECHO must return.
bool echoWorks(int port, std::chrono::milliseconds timeout) {
    Raw c(port);
    c.send(frame("ECHO"));
    const auto r = c.reply(nullptr, timeout);
    return r && r->status == wire::ReplyStatus::Success && r->fields.size() == 5;
}

namespace {
// Finds key in /proc/<pid>/status and parses the number after it; stol skips the padding and stops
// at " kB". Returns -1 when the key is absent.
long statusKiB(pid_t pid, const char* key) {
    const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
    const auto at = status.find(key);
    return at == std::string::npos ? -1 : std::stol(status.substr(at + std::string(key).size()));
}
} // namespace

long residentKiB(pid_t pid) {
    return statusKiB(pid, "VmRSS:");
}

// VmHWM is the highest resident size the process has reached, so it catches peaks whose memory has
// since been freed.
long peakResidentKiB(pid_t pid) {
    return statusKiB(pid, "VmHWM:");
}

} // namespace moxe::test
