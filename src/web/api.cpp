/*
 * Answers the web API's JSON requests: handle routes each request by path, method and session, and
 * json or errorResponse builds every reply body as an ordered JSON object. Login and logout accept
 * only same-origin POSTs, while the session and survey paths accept GET or HEAD and need the
 * session named by the request's cookie. Login is checked and throttled, then calls the login
 * service through the stat layer, and finally replaces any old session with a new one. Operator
 * texts arrive in CP949 and are converted to UTF-8 before they enter JSON.
 */
#include "web/api.h"

#include "cli/stat_services.h"
#include "text/cp949.h"
#include "web/call_messages.h"
#include "web/params.h"
#include "web/texts.h"

#include <nlohmann/json.hpp>

namespace moxe::web {
namespace {

using Json = nlohmann::ordered_json;

// Sets only the status and the body; the content type and headers keep ApiResponse's defaults.
ApiResponse json(int status, const Json& doc) {
    ApiResponse r;
    r.status = status;
    r.body = doc.dump();
    return r;
}

// The identity's texts are CP949, so they are converted first, because nlohmann's dump throws on
// text that is not valid UTF-8.
Json identityJson(const txclient::OperatorIdentity& who) {
    return Json{{"user", text::toUtf8(who.userId)},
                {"name", text::toUtf8(who.displayName)},
                {"org", text::toUtf8(who.orgCode)}};
}

// Only s is lower-cased, so the prefix must be given in lower case: "Application/JSON;
// charset=utf-8" matches "application/json".
bool startsWithIgnoringCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    return true;
}

// /api/surveys/{workdate}/{serial}/{criteria|statistics[.csv|.slk|.xlsx]}, split at its
// slashes (the two keys are checked later, by the survey's handler).
struct SurveyPath {
    std::string workDate, serial, what;
};

// Splits at the first two slashes after the prefix. "/api/surveys/A/7/statistics.csv" gives
// workDate "A", serial "7" and what "statistics.csv", while "/api/surveys/A/7/x/criteria" gives
// what "x/criteria" and is refused. Empty segments pass here.
std::optional<SurveyPath> surveyPath(std::string_view path) {
    constexpr std::string_view prefix = "/api/surveys/";
    if (path.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    path.remove_prefix(prefix.size());
    const auto a = path.find('/');
    if (a == std::string_view::npos)
        return std::nullopt;
    const auto b = path.find('/', a + 1);
    if (b == std::string_view::npos)
        return std::nullopt;
    SurveyPath p{std::string(path.substr(0, a)), std::string(path.substr(a + 1, b - a - 1)),
                 std::string(path.substr(b + 1))};
    for (const char* what :
         {"criteria", "statistics", "statistics.csv", "statistics.slk", "statistics.xlsx"})
        if (p.what == what)
            return p;
    return std::nullopt;
}

} // namespace

ApiResponse errorResponse(int status, const std::string& utf8Text) {
    return json(status, Json{{"error", utf8Text}});
}

Api::Api(const Config& config, SessionStore& sessions, LoginThrottle& throttle,
         const stat::CodeLists& codeLists)
    : config_(config), sessions_(sessions), throttle_(throttle), codeLists_(codeLists) {}

// Skips only leading blanks in each part and takes the first part whose name is exactly the cookie
// name followed by '='. With cookie name N, "a=1;  N=tok; N=old" gives "tok". A missing header or
// a missing part gives an empty token, and so does "N=".
std::string Api::sessionToken(std::string_view header) {
    // "a=1; moxe_session=...; b=2": the first of our name counts.
    std::size_t pos = 0;
    while (pos < header.size()) {
        std::size_t end = header.find(';', pos);
        if (end == std::string_view::npos)
            end = header.size();
        std::string_view part = header.substr(pos, end - pos);
        while (!part.empty() && part.front() == ' ')
            part.remove_prefix(1);
        if (part.size() > kCookieName.size() && part.substr(0, kCookieName.size()) == kCookieName &&
            part[kCookieName.size()] == '=')
            return std::string(part.substr(kCookieName.size() + 1));
        pos = end + 1;
    }
    return {};
}

bool Api::sameOrigin(const ApiRequest& r) const {
    if (r.origin.empty())
        return false;
    const std::string own = (config_.https() ? "https://" : "http://") + r.host;
    return (!r.host.empty() && r.origin == own) ||
           (!config_.extraOrigin.empty() && r.origin == config_.extraOrigin);
}

// Max-Age=0 makes the browser drop the cookie at once. Secure is added only under https, because a
// browser keeps no Secure cookie that was set over plain http.
std::string Api::cookie(const std::string& value, bool expire) const {
    std::string c = std::string(kCookieName) + "=" + value + "; Path=/; HttpOnly; SameSite=Strict";
    if (config_.https())
        c += "; Secure";
    if (expire)
        c += "; Max-Age=0";
    return c;
}

// The checks run in a fixed order: login and logout first, then an unknown path (404), then the
// method (405), and only then the session (401).
ApiResponse Api::handle(const ApiRequest& r) const {
    if (r.path == "/api/login" || r.path == "/api/logout") {
        if (r.method != "POST")
            return errorResponse(405, texts::wrongMethod());
        if (!sameOrigin(r))
            return errorResponse(403, texts::badOrigin());
        return r.path == "/api/login" ? login(r) : logout(r);
    }

    const std::optional<SurveyPath> survey = surveyPath(r.path);
    const bool known = r.path == "/api/session" || r.path == "/api/surveys" || survey;
    if (!known)
        return errorResponse(404, texts::noSuchPath());
    if (r.method != "GET" && r.method != "HEAD")
        return errorResponse(405, texts::wrongMethod());

    auto who = sessions_.find(sessionToken(r.cookie), Clock::now());
    if (!who)
        return errorResponse(401, texts::loginRequired());
    ApiResponse out;
    if (r.path == "/api/session") {
        Json doc = identityJson(*who);
        // Truncated to whole minutes, so an idle limit of 90 seconds shows as 1.
        doc["idle_minutes"] =
            std::chrono::duration_cast<std::chrono::minutes>(sessions_.idle()).count();
        out = json(200, doc);
    } else if (r.path == "/api/surveys") {
        out = surveys(r, *who);
    } else {
        // The this-> is needed because the local optional named survey hides the member function
        // of the same name.
        out = this->survey(survey->workDate, survey->serial, survey->what, *who);
    }
    out.userId = text::toUtf8(who->userId);
    out.headers.emplace_back("Cache-Control", "no-store");
    return out;
}

// The cheap checks come before the service: body size, content type and parsing, then the
// throttle. A request that cannot succeed counts as a failed attempt without any call.
ApiResponse Api::login(const ApiRequest& r) const {
    if (r.body.size() > kMaxLoginBody)
        return errorResponse(413, texts::tooLarge());
    if (!startsWithIgnoringCase(r.contentType, "application/json"))
        return errorResponse(415, texts::notJson());
    auto parsed = parseLogin(r.body);
    if (auto* refusal = std::get_if<Refusal>(&parsed))
        return errorResponse(400, refusal->message);
    const LoginRequest& req = std::get<LoginRequest>(parsed);

    const auto now = LoginThrottle::Clock::now();
    if (auto wait = throttle_.blocked(req.user, r.remoteAddress, now)) {
        ApiResponse out = errorResponse(429, texts::loginThrottled());
        out.headers.emplace_back("Retry-After", std::to_string(wait->count()));
        return out;
    }
    if (!req.possible) {
        throttle_.failed(req.user, r.remoteAddress, now);
        return errorResponse(401, texts::loginRefused());
    }

    txclient::OperatorIdentity who;
    // Emptied first, so that last() below reports only the messages of this login call.
    CallMessages::clear();
    const stat::CallResult result = stat::login(req.userCp949, req.password, who);
    // Only a refusal whose reason equals the refused-login text counts against the throttle. Other
    // service failures give 502 with the service's reason, and other statuses give 503 with the
    // last call message.
    if (result.status == stat::CallStatus::serviceFailed &&
        text::toUtf8(result.reason) == texts::loginRefused()) {
        throttle_.failed(req.user, r.remoteAddress, now);
        ApiResponse out = errorResponse(401, texts::loginRefused());
        out.userId = req.user;
        return out;
    }
    if (result.status != stat::CallStatus::ok) {
        const std::string shown =
            result.status == stat::CallStatus::serviceFailed ? result.reason : CallMessages::last();
        return errorResponse(result.status == stat::CallStatus::serviceFailed ? 502 : 503,
                             shown.empty() ? texts::internalError() : text::toUtf8(shown));
    }
    throttle_.succeeded(req.user);
    sessions_.remove(sessionToken(r.cookie)); // a new login never keeps the old session alive
    ApiResponse out = json(200, identityJson(who));
    out.headers.emplace_back("Set-Cookie", cookie(sessions_.create(who, Clock::now()), false));
    out.headers.emplace_back("Cache-Control", "no-store");
    out.userId = text::toUtf8(who.userId);
    return out;
}

// Succeeds even without a session, because the expired, empty cookie is always sent; the 204
// carries no body and so no content type.
ApiResponse Api::logout(const ApiRequest& r) const {
    sessions_.remove(sessionToken(r.cookie));
    ApiResponse out;
    out.status = 204;
    out.contentType.clear();
    out.headers.emplace_back("Set-Cookie", cookie("", true));
    return out;
}

} // namespace moxe::web
