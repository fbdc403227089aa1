/*
 * Builds the HTTP or HTTPS server, sends every request method to one handler and logs one line per
 * answer. The handler passes paths under /api/ to the Api as an ApiRequest and copies its
 * ApiResponse back; any other path is read-only, so non-GET/HEAD methods get 405, and the rest are
 * served from the assets folder or get 404. Answers the library makes itself go through the error
 * handler, and exceptions thrown by a handler go through the exception handler; both become error
 * JSON. bind() must run before serve(), and stop() makes serve() return.
 */
#include "web/server.h"

#include "web/log.h"
#include "web/static_files.h"
#include "web/texts.h"

#include <chrono>
#include <httplib.h>
#include <stdexcept>

namespace moxe::web {
namespace {

// Built once on first use and installed in the constructor as the server's default headers, so the
// handler does not have to add them.
const httplib::Headers& securityHeaders() {
    static const httplib::Headers h = {
        {"Content-Security-Policy",
         "default-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'self'"},
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "same-origin"}};
    return h;
}

// A path as the log may hold it: its control characters (a decoded %0A would start a false
// log line) become '?', and it is cut at 200 bytes.
std::string loggable(const std::string& path) {
    // Bytes at or above 0x80 are left alone by the test below, so UTF-8 text in a path stays
    // readable; only C0 controls and DEL become '?'.
    std::string out = path.substr(0, 200);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return out;
}

void logRequest(const httplib::Request& req, int status, const std::string& user,
                std::chrono::steady_clock::time_point start) {
    // The time is measured from the handler's start, so it covers the Api or file work but not the
    // library's reading of the request.
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    // The path only: a query string is the operator's search, not needed to follow a request,
    // and the cookie never appears here.
    logLine(req.remote_addr + " " + (user.empty() ? "-" : loggable(user)) + " " + req.method + " " +
            loggable(req.path) + " " + std::to_string(status) + " " + std::to_string(us) + "us");
}

// Status and headers are always copied, but the body only when a content type is given; with an
// empty contentType, res keeps whatever body it already had.
void apply(const ApiResponse& a, httplib::Response& res) {
    res.status = a.status;
    for (const auto& [name, value] : a.headers)
        res.set_header(name, value);
    if (!a.contentType.empty())
        res.set_content(a.body, a.contentType);
}

} // namespace

WebServer::WebServer(const Config& config, const Api& api) : config_(config), api_(api) {
    // An unloadable certificate or key makes is_valid() false. The constructor then throws, so no
    // server object exists to bind.
    if (config.https()) {
        auto ssl =
            std::make_unique<httplib::SSLServer>(config.certificate.c_str(), config.key.c_str());
        if (!ssl->is_valid())
            throw std::runtime_error("cannot load the TLS certificate " +
                                     config.certificate.string() + " and key " +
                                     config.key.string());
        server_ = std::move(ssl);
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    httplib::Server& s = *server_;
    const unsigned threads = config.threads;
    // threads is captured by value; each call of this factory makes a pool of that many workers.
    s.new_task_queue = [threads] {
        return new httplib::ThreadPool(threads);
    };
    s.set_default_headers(securityHeaders());
    // A body over kMaxBodyBytes (64 KiB) is refused by the library; the error handler below turns
    // that 413 into the tooLarge text.
    s.set_payload_max_length(kMaxBodyBytes);
    // Read and write timeouts are in seconds.
    s.set_read_timeout(10);
    s.set_write_timeout(10);
    s.set_keep_alive_timeout(5);
    s.set_keep_alive_max_count(10000);
    s.set_tcp_nodelay(true);

    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        const auto start = std::chrono::steady_clock::now();
        std::string user;
        // rfind(prefix, 0) == 0 is a prefix test, so "/api" without the slash is not an API path
        // and falls through to the static files.
        if (req.path.rfind("/api/", 0) == 0) {
            ApiRequest a;
            a.method = req.method;
            a.path = req.path;
            a.params = req.params;
            a.body = req.body;
            a.contentType = req.get_header_value("Content-Type");
            a.origin = req.get_header_value("Origin");
            a.host = req.get_header_value("Host");
            a.cookie = req.get_header_value("Cookie");
            a.remoteAddress = req.remote_addr;
            ApiResponse out = api_.handle(a);
            // Kept only for the log line; it stays empty for non-API requests, which logRequest
            // prints as "-".
            user = out.userId;
            apply(out, res);
        } else if (req.method != "GET" && req.method != "HEAD") {
            apply(errorResponse(405, texts::wrongMethod()), res);
        } else if (auto file = staticFile(config_.assets, req.path)) {
            res.status = 200;
            res.set_header("Cache-Control", file->cacheControl);
            res.set_content(std::move(file->body), file->contentType);
        } else {
            res.status = 404;
            res.set_content(texts::noSuchPath(), "text/plain; charset=utf-8");
        }
        // Logged after the answer is built, so the status in the log is the one sent.
        logRequest(req, res.status, user, start);
    };
    // The ".*" pattern matches every path, so routing is done inside the handler, not by the
    // library.
    s.Get(".*", handler);
    s.Post(".*", handler);
    s.Put(".*", handler);
    s.Delete(".*", handler);
    s.Patch(".*", handler);
    s.Options(".*", handler);

    // Answers the library makes itself (a malformed request, a body over the limit, an
    // unknown method): JSON with a Korean text too, and a log line.
    s.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request& req, httplib::Response& res) {
            // The handler's own 404, 405 and API error answers also reach here but already carry a
            // body; Unhandled leaves them as they are.
            if (!res.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            // For example, 413 gives tooLarge and 404 gives noSuchPath; 400 and any other status
            // give badRequest.
            const std::string& text = res.status == 413   ? texts::tooLarge()
                                      : res.status == 404 ? texts::noSuchPath()
                                                          : texts::badRequest();
            apply(errorResponse(res.status, text), res);
            // No session is known here, so the user column is "-". The method comes from a request
            // the library refused, so it is passed through loggable too.
            logLine(req.remote_addr + " - " + loggable(req.method) + " " + loggable(req.path) +
                    " " + std::to_string(res.status) + " (refused by the HTTP layer)");
            return httplib::Server::HandlerResponse::Handled;
        }));
    s.set_exception_handler(
        [](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
            // Stays "unknown" when the thrown object is not a std::exception.
            std::string what = "unknown";
            try {
                std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            logLine("error in " + req.method + " " + loggable(req.path) + ": " + what);
            // The exception text goes only to the log; the client gets a generic 500.
            apply(errorResponse(500, texts::internalError()), res);
        });
}

WebServer::~WebServer() = default;

// With port 0 the library picks a free port and returns it, or a value <= 0 on failure. With a set
// port, a failed bind becomes -1. The error message shows the configured port.
int WebServer::bind() {
    int port = config_.port;
    if (port == 0)
        port = server_->bind_to_any_port(config_.listenAddress);
    else if (!server_->bind_to_port(config_.listenAddress, port))
        port = -1;
    if (port <= 0)
        throw std::runtime_error("cannot listen on " + config_.listenAddress + ":" +
                                 std::to_string(config_.port));
    return port;
}

void WebServer::serve() {
    // Blocks on the calling thread until stop() is called.
    server_->listen_after_bind();
}

void WebServer::stop() {
    server_->stop();
}

} // namespace moxe::web
