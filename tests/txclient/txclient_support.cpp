#include "txclient_support.h"

#include "platform/root.h"
#include "support/temp_root.h"

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace moxe::test {

std::filesystem::path environmentFilePath() {
    return platform::systemRoot() / "drive_c" / "WINDOWS" / "system32" / "tmax.env";
}

void writeEnvironment(const std::string& content) {
    writeFile(environmentFilePath(), content);
}

std::string environmentFor(const std::string& label, int port, int timeoutSeconds) {
    std::string s = "[" + label +
                    "]\r\nTMAX_HOST_ADDR=127.0.0.1\r\nTMAX_HOST_PORT=" + std::to_string(port) +
                    "\r\n";
    if (timeoutSeconds >= 0)
        s += "TMAX_CONNECT_TIMEOUT=" + std::to_string(timeoutSeconds) + "\r\n";
    return s;
}

namespace {
sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}
} // namespace

Listener::Listener(bool fill) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(0);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd_, fill ? 0 : 8) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    if (!fill)
        return;
    // With a backlog of 0 the kernel queues one connection; the next SYNs are dropped, so
    // connects after these wait until their own time limit.
    for (int i = 0; i < 2; ++i) {
        int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in to = loopback(port_);
        ::connect(c, reinterpret_cast<sockaddr*>(&to), sizeof to);
        fillers_.push_back(c);
    }
    ::usleep(100 * 1000);
}

Listener::~Listener() {
    for (int c : fillers_)
        ::close(c);
    if (fd_ >= 0)
        ::close(fd_);
}

int Listener::acceptAndDrain() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0)
        return -1;
    int c = ::accept(fd_, nullptr, nullptr);
    if (c < 0)
        return -1;
    int total = 0;
    char buf[256];
    for (;;) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 1000) <= 0)
            break;
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0)
            break;
        total += static_cast<int>(n);
    }
    ::close(c);
    return total;
}

int establishedConnectionsTo(int port) {
    // Lines: "sl local_address rem_address st ..."; addresses as HEX_IP:HEX_PORT, state 01
    // is ESTABLISHED.
    int count = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            auto colon = remote.rfind(':');
            if (colon == std::string::npos || state != "01")
                continue;
            if (std::stoi(remote.substr(colon + 1), nullptr, 16) == port)
                ++count;
        }
    }
    return count;
}

void recordEvents(txclient::TTMAX& tmax, std::vector<std::string>& log) {
    auto hostPort = [&log](const char* name) {
        return [&log, name](txclient::TTMAX&, const std::string& server, const std::string& host,
                            int32_t port) {
            log.push_back(std::string(name) + " " + server + " " + host + " " +
                          std::to_string(port));
        };
    };
    auto buffer = [&log](const char* name) {
        return [&log, name](txclient::TTMAX&, txclient::TBuffer b, int32_t size) {
            log.push_back(std::string(name) + (b ? " buffer " : " none ") + std::to_string(size));
        };
    };
    tmax.OnConnect = hostPort("OnConnect");
    tmax.OnDisconnect = hostPort("OnDisconnect");
    tmax.OnBeforCall = [&log](txclient::TTMAX&, const std::string& server,
                              const std::string& service) {
        log.push_back("OnBeforCall " + server + " " + service);
    };
    tmax.OnAfterCall = [&log](txclient::TTMAX&, const std::string& server,
                              const std::string& service, const std::string& msg) {
        log.push_back("OnAfterCall " + server + " " + service + " [" + msg + "]");
    };
    tmax.OnFreeBuffer = buffer("OnFreeBuffer");
    tmax.OnAllocBuffer = buffer("OnAllocBuffer");
}

} // namespace moxe::test
