/*
 * Connects by passing the host, and the backup when one is set, to the platform failover helper
 * under one shared deadline; the descriptor it returns is the only record of success.
 */
#include "txclient/tcp_client.h"

#include "platform/tcp_failover.h"

#include <chrono>
#include <unistd.h>
#include <vector>

namespace moxe::txclient {

TcpClient::~TcpClient() {
    Disconnect();
}

bool TcpClient::Connect(std::int32_t timeoutMs) {
    Disconnect();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    std::vector<platform::Endpoint> endpoints{{host_, port_}};
    if (!backupHost_.empty())
        endpoints.push_back({backupHost_, backupPort_});
    fd_ = platform::connectFirst(endpoints, deadline).tcp.fd;
    return fd_ >= 0;
}

void TcpClient::Disconnect() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace moxe::txclient
