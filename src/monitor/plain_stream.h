#pragma once
// The byte stream under a session: plain TCP. A session is a template over its stream, so
// that another transport (TLS over the same socket) runs under the same state machine by
// offering the same members:
//   executor_type get_executor()
//   async_start(h(error_code))        prepares the stream (a TLS handshake); may call h at once
//   async_read_some(buffer, h(error_code, std::size_t))
//   async_write(buffer, h(error_code, std::size_t))    writes all of the buffer
//   std::size_t try_write(buffer, error_code&)  what leaves now without waiting; would_block
//                                              when nothing can (a stream may always say so)
//   void shutdown_send(), void close()
//   std::string peer()                  "address:port" of the client, or "-"
//   const std::string& subject()        the client certificate's subject, empty for none
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>

#include <string>
#include <utility>

namespace moxe::monitor {

class PlainStream {
public:
    using executor_type = asio::ip::tcp::socket::executor_type;

    explicit PlainStream(asio::ip::tcp::socket socket) : socket_(std::move(socket)) {
        asio::error_code ignored;
        socket_.non_blocking(true, ignored); // try_write must never wait
    }

    executor_type get_executor() { return socket_.get_executor(); }

    template <class Handler> void async_start(Handler&& done) { done(asio::error_code{}); }

    template <class Buffer, class Handler> void async_read_some(const Buffer& b, Handler&& h) {
        socket_.async_read_some(b, std::forward<Handler>(h));
    }

    template <class Buffer, class Handler> void async_write(const Buffer& b, Handler&& h) {
        asio::async_write(socket_, b, std::forward<Handler>(h));
    }

    template <class Buffer> std::size_t try_write(const Buffer& b, asio::error_code& ec) {
        return socket_.write_some(b, ec);
    }

    void shutdown_send() {
        asio::error_code ignored;
        socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    }

    void close() {
        asio::error_code ignored;
        socket_.close(ignored);
    }

    std::string peer() const { return endpointText(socket_); }
    const std::string& subject() const noexcept {
        static const std::string none;
        return none;
    }

    // "address:port" of the socket's peer, or "-" when it has none (any stream's socket).
    static std::string endpointText(const asio::ip::tcp::socket& socket) {
        asio::error_code ec;
        const auto endpoint = socket.remote_endpoint(ec);
        if (ec) {
            return "-";
        }
        return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
    }

    asio::ip::tcp::socket& socket() noexcept { return socket_; }

private:
    asio::ip::tcp::socket socket_;
};

} // namespace moxe::monitor
