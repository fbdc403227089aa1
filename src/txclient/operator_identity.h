#pragma once
// The operator on whose behalf every request is made: process-wide, fixed text. The windows
// (and the command-line tool) assign it first thing when they are created; the standard call
// sequence puts it as the three INF002 occurrences of every request header.
#include <string>

namespace moxe::txclient {

struct OperatorIdentity {
    std::string userId;      // CP949
    std::string displayName; // CP949
    std::string orgCode;     // CP949
};

// Sets the process's operator identity to the program's fixed operator. Idempotent.
void assignOperatorIdentity();

// The identity in force: three empty texts until assignOperatorIdentity() has run.
const OperatorIdentity& operatorIdentity();

} // namespace moxe::txclient
