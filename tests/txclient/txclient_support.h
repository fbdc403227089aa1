#pragma once
// Helpers of the transaction client tests: the environment file at its fixed place in a
// temporary root, loopback listeners, and a recording of the component's events.
#include "support/listener.h"
#include "txclient/ttmax.h"

#include <filesystem>
#include <string>
#include <vector>

namespace moxe::test {

// <root>/drive_c/WINDOWS/system32/tmax.env, the file "C:\WINDOWS\system32\tmax.env" maps to.
std::filesystem::path environmentFilePath();
// Writes the environment file (bytes as given) at its fixed place.
void writeEnvironment(const std::string& content);
// An environment file with one section `label` for 127.0.0.1:port (and the timeout key when
// timeoutSeconds >= 0).
std::string environmentFor(const std::string& label, int port, int timeoutSeconds = 1);

// Client connections from this machine to 127.0.0.1:port that are still established (reads
// /proc/net/tcp): a session with the monitor that was not ended shows here.
int establishedConnectionsTo(int port);

// Attaches all six events of `tmax` and records each as one line, e.g.
// "OnConnect DELM_MOXEPRJ 127.0.0.1 9000", "OnAllocBuffer buffer 1024".
void recordEvents(txclient::TTMAX& tmax, std::vector<std::string>& log);

} // namespace moxe::test
