#pragma once
// moxe-web's HTTP side: the HTTP library's server (HTTPS when the configuration names a
// certificate and key) with our limits, the security headers on every answer, the API under
// /api/ and the pages from the assets folder.
#include "web/api.h"
#include "web/config.h"

#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace moxe::web {

// Limits on what a peer can make the server hold.
inline constexpr std::size_t kMaxBodyBytes = 64 * 1024;

class WebServer {
public:
    WebServer(const Config& config, const Api& api);
    ~WebServer();

    // Binds and listens; returns the port in use. Throws std::runtime_error when the address
    // cannot be bound or the certificate and key cannot be loaded.
    int bind();
    // Serves until stop(); returns when the requests under way have finished.
    void serve();
    // Thread-safe; for the signal watcher.
    void stop();

private:
    const Config& config_;
    const Api& api_;
    std::unique_ptr<httplib::Server> server_;
};

} // namespace moxe::web
