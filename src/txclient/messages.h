#pragma once
// The fixed texts that the transaction client shows or reports, in CP949, all in one place.
#include <string>
#include <string_view>

namespace moxe::txclient::messages {

// The component's box for a label that is not a section of the environment file.
std::string serverNotFound(std::string_view label, std::string_view fileName);
// LastMessage of a failed call when the library gives no text of its own.
std::string callFailed(std::string_view server);

// The standard call sequence's four messages.
std::string serverUnreachable(std::string_view server); // step 3
const std::string& notConnected();                      // step 6
const std::string& allocFailed();                       // step 8
const std::string& startFailed();                       // step 10

} // namespace moxe::txclient::messages
