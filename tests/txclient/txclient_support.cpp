/*
 * Helpers for the transaction client tests. environmentFor builds the CRLF text of an environment
 * file, and writeEnvironment puts it at environmentFilePath under the temporary system root.
 * establishedConnectionsTo reads the kernel's TCP tables under /proc, so it needs Linux procfs.
 * recordEvents hooks every component event to a log by reference, so that log must outlive any
 * event fired afterwards.
 */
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

// E.g. ("DELM_MOXEPRJ", 9000, 1) gives the section line, the address line, TMAX_HOST_PORT=9000 and
// TMAX_CONNECT_TIMEOUT=1, each ending in \r\n. A negative timeout leaves the last line out.
std::string environmentFor(const std::string& label, int port, int timeoutSeconds) {
    std::string s = "[" + label +
                    "]\r\nTMAX_HOST_ADDR=127.0.0.1\r\nTMAX_HOST_PORT=" + std::to_string(port) +
                    "\r\n";
    if (timeoutSeconds >= 0)
        s += "TMAX_CONNECT_TIMEOUT=" + std::to_string(timeoutSeconds) + "\r\n";
    return s;
}

int establishedConnectionsTo(int port) {
    // Lines: "sl local_address rem_address st ..."; addresses as HEX_IP:HEX_PORT, state 01
    // is ESTABLISHED.
    int count = 0;
    // Both the IPv4 and IPv6 tables are read; a table that cannot be opened adds nothing.
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        // Skips the heading line of the table.
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            auto colon = remote.rfind(':');
            if (colon == std::string::npos || state != "01")
                continue;
            // The remote port is hexadecimal, e.g. "0100007F:1F90" gives 0x1F90 = 8080. Only the
            // remote column is matched, so the host's own accepted sockets, which have the port in
            // their local column, are not counted.
            if (std::stoi(remote.substr(colon + 1), nullptr, 16) == port)
                ++count;
        }
    }
    return count;
}

// Each handler replaces any earlier one on tmax. The name is captured as the literal's pointer,
// and the log by reference.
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
            // "buffer" or "none" tells whether the event carried a buffer pointer, e.g.
            // "OnFreeBuffer buffer 1024".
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
