#pragma once
// The host's own texts for INF012 (CP949), kept in one place.
#include <string>

namespace moxe::monitor::messages {

const std::string& badHeader();       // header fields missing or out of order
const std::string& wrongProgram();    // INF003 differs from the service called
const std::string& unknownFunction(); // INF001 is not a function of the service
const std::string& unknownOperator(); // the operator check refused
const std::string& serviceError();    // a service broke down unexpectedly
const std::string& replyTooLarge();   // the reply exceeds the frame limit

} // namespace moxe::monitor::messages
