#pragma once
// The JSON API of moxe-web on plain request and response values (no HTTP library here), so
// that its rules are read and tested in one place:
//   POST /api/login, POST /api/logout, GET /api/session,
//   GET /api/surveys, GET /api/surveys/{workdate}/{serial}/criteria,
//   GET /api/surveys/{workdate}/{serial}/statistics[.csv|.slk|.xlsx]
// Every path but login needs a live session (401 otherwise); state changes come only by POST
// with our own Origin; each service call is made as the logged-in operator through the
// standard call sequence. Errors are {"error": "<Korean text>"}.
#include "cli/stat_criteria.h"
#include "web/config.h"
#include "web/sessions.h"
#include "web/throttle.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace moxe::web {

inline constexpr std::string_view kCookieName = "moxe_session";
inline constexpr std::size_t kMaxLoginBody = 4096;

struct ApiRequest {
    std::string method;                             // "GET", "POST", ...
    std::string path;                               // decoded, without the query
    std::multimap<std::string, std::string> params; // decoded query parameters
    std::string body;
    std::string contentType, origin, host, cookie; // header values, empty when absent
    std::string remoteAddress;
};

struct ApiResponse {
    int status = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string userId; // who made the request, for the log (empty: nobody logged in)
};

// {"error": text} with `status`.
ApiResponse errorResponse(int status, const std::string& utf8Text);

class Api {
public:
    // `codeLists` are read once at start; `today` gives the local date YYYYMMDD plus days.
    Api(const Config& config, SessionStore& sessions, LoginThrottle& throttle,
        const stat::CodeLists& codeLists);

    ApiResponse handle(const ApiRequest& request) const;

    // The value of our cookie in a Cookie header, or empty.
    static std::string sessionToken(std::string_view cookieHeader);

private:
    ApiResponse login(const ApiRequest& r) const;
    ApiResponse logout(const ApiRequest& r) const;
    bool sameOrigin(const ApiRequest& r) const;
    std::string cookie(const std::string& value, bool expire) const;

    ApiResponse surveys(const ApiRequest& r, const txclient::OperatorIdentity& who) const;
    ApiResponse survey(const std::string& workDate, const std::string& serial,
                       const std::string& what, const txclient::OperatorIdentity& who) const;

    const Config& config_;
    SessionStore& sessions_;
    LoginThrottle& throttle_;
    const stat::CodeLists& codeLists_;
};

} // namespace moxe::web
