#pragma once
// moxe-web's log: one line per request and per event on standard error, with the time. Never
// a password, a token or a cookie: callers pass only what may be read by anyone who reads the
// log (method, path without the query, status, operator ID, address, microseconds).
#include <string_view>

namespace moxe::web {

void logLine(std::string_view line);

} // namespace moxe::web
