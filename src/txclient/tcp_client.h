#pragma once
// A TCP client socket that only tests whether a host accepts connections: it connects with a
// time limit and closes again, sending and receiving nothing.
#include <cstdint>
#include <string>
#include <string_view>

namespace moxe::txclient {

class TcpClient {
public:
    TcpClient() = default;
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // Host name or numeric address (IPv4 or IPv6), and port.
    void SetHost(std::string_view host) { host_ = host; }
    void SetPort(std::int32_t port) { port_ = port; }
    // A second host tried when the first cannot be reached, within the same time limit; an
    // empty host: none.
    void SetBackup(std::string_view host, std::int32_t port) {
        backupHost_ = host;
        backupPort_ = port;
    }

    // Tries every address of the host in turn until one accepts, then the backup's, all within
    // `timeoutMs` milliseconds (a negative limit counts as 0; with a backup, the host has half
    // of it unless it refuses sooner). Returns false, and stays unconnected, when neither
    // accepts: unknown, refusing, unreachable, silent, or with a port outside 1..65535. Never
    // throws. Name resolution itself is not bounded by the limit.
    [[nodiscard]] bool Connect(std::int32_t timeoutMs);
    bool Connected() const { return fd_ >= 0; }
    // Closes the connection; harmless when none is open.
    void Disconnect();

private:
    std::string host_;
    std::int32_t port_ = 0;
    std::string backupHost_;
    std::int32_t backupPort_ = 0;
    int fd_ = -1;
};

} // namespace moxe::txclient
