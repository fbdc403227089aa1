#include "txclient/tcp_client.h"

#include "platform/tcp_connect.h"

#include <chrono>
#include <unistd.h>

namespace moxe::txclient {

TcpClient::~TcpClient() {
    Disconnect();
}

bool TcpClient::Connect(std::int32_t timeoutMs) {
    Disconnect();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    fd_ = platform::connectTcp(host_, port_, deadline).fd;
    return fd_ >= 0;
}

void TcpClient::Disconnect() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace moxe::txclient
