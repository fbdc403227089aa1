#include "load_attack.h"

#include "load_common.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdint>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace moxe::bench {

BigFrames::BigFrames(int port, int count, std::size_t frameBytes) {
    fds_.reserve(static_cast<std::size_t>(count));
    thread_ = std::thread([this, port, count, frameBytes] { send(port, count, frameBytes); });
}

BigFrames::~BigFrames() {
    wait();
    for (int fd : fds_) {
        ::close(fd);
    }
}

void BigFrames::wait() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

void BigFrames::send(int port, int count, std::size_t frameBytes) {
    // The header of an ECHO request, its length patched to announce the whole frame.
    std::string header = echoRequestFrame(1).substr(0, 16);
    const auto body = static_cast<std::uint32_t>(frameBytes - 16);
    for (int i = 0; i < 4; ++i) {
        header[static_cast<std::size_t>(8 + i)] = static_cast<char>((body >> (8 * i)) & 0xFF);
    }
    const std::string chunk(1 << 20, 'x');
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int c = 0; c < count; ++c) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const timeval timeout{10, 0}; // bounded: a host that stops reading cannot hold us
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            if (fd >= 0) {
                ::close(fd);
            }
            break;
        }
        fds_.push_back(fd);
        std::size_t left = frameBytes - 1;
        bool ok = ::send(fd, header.data(), header.size(), MSG_NOSIGNAL) == 16;
        left -= 16;
        while (ok && left > 0) {
            const std::size_t n = std::min(left, chunk.size());
            const ssize_t sent = ::send(fd, chunk.data(), n, MSG_NOSIGNAL);
            ok = sent > 0;
            left -= ok ? static_cast<std::size_t>(sent) : 0;
        }
        if (!ok) {
            ++cutOff_;
        }
    }
}

long peakResidentBytes(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (in >> key) {
        if (key == "VmHWM:") {
            long kb = 0;
            in >> kb;
            return kb * 1024;
        }
        in.ignore(1 << 20, '\n');
    }
    return -1;
}

} // namespace moxe::bench
