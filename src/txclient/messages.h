#pragma once
// The fixed texts that the transaction client shows or reports, in CP949, all in one place.
#include <string>
#include <string_view>

namespace moxe::txclient::messages {

// The component's box for a label that is not a section of the environment file.
std::string serverNotFound(std::string_view label, std::string_view fileName);
// LastMessage of a failed call when the library gives no text of its own.
std::string callFailed(std::string_view server);

// The standard call sequence's four messages: the monitor does not accept connections, the
// library cannot read the environment, no field buffer, no TPSTART buffer.
std::string serverUnreachable(std::string_view server);
const std::string& notConnected();
const std::string& allocFailed();
const std::string& startFailed();

} // namespace moxe::txclient::messages
