#pragma once
// The secure stream under a session: TLS over the accepted socket, with the members that
// plain_stream.h lists. The handshake is the stream's start; the client's certificate, checked
// against the host's client CA, gives the subject that the access log names with every call.
#include "monitor/plain_stream.h"

#include <asio/ip/tcp.hpp>
#include <asio/ssl.hpp>
#include <asio/write.hpp>

#include <memory>
#include <string>
#include <utility>

namespace moxe::monitor {

struct Config;

// The TLS settings of the host, loaded once: certificate and key, the client CA, whether a
// client certificate is required; TLS 1.2 at least; one session ticket per handshake, so that
// a client that connects per action resumes instead of repeating the full handshake.
// Throws ConfigError naming the file that cannot be used.
std::unique_ptr<asio::ssl::context> makeServerTlsContext(const Config& config);

// Why a handshake failed, for the log: the check of the client's certificate when that is what
// failed ("client certificate refused: certificate has expired"), else `e` itself.
asio::error_code refusal(SSL* ssl, const asio::error_code& e);

// "CN=desk-01,O=moxe" of the client's certificate after the handshake, or "-" without one.
std::string peerSubject(SSL* ssl);

class TlsStream {
public:
    using executor_type = asio::ip::tcp::socket::executor_type;

    TlsStream(asio::ip::tcp::socket socket, asio::ssl::context& context)
        : stream_(std::move(socket), context) {}

    executor_type get_executor() { return stream_.get_executor(); }

    // Waits for the client's first bytes, then runs the handshake. A connection closed before
    // it sent anything (a reachability probe) ends with asio::error::eof, which is no failure
    // worth a log line.
    template <class Handler> void async_start(Handler&& done) {
        auto& socket = stream_.next_layer();
        socket.async_wait(
            asio::ip::tcp::socket::wait_read,
            [this, done = std::forward<Handler>(done)](const asio::error_code& ec) mutable {
                if (ec) {
                    done(ec);
                    return;
                }
                char byte = 0;
                asio::error_code peekEc;
                const std::size_t n = stream_.next_layer().receive(
                    asio::buffer(&byte, 1), asio::socket_base::message_peek, peekEc);
                if (n == 0 && peekEc != asio::error::would_block &&
                    peekEc != asio::error::try_again) {
                    done(peekEc ? peekEc : asio::error::eof);
                    return;
                }
                stream_.async_handshake(
                    asio::ssl::stream_base::server,
                    [this, done = std::move(done)](const asio::error_code& e) mutable {
                        if (!e) {
                            subject_ = peerSubject(stream_.native_handle());
                        }
                        done(e ? refusal(stream_.native_handle(), e) : e);
                    });
            });
    }

    template <class Buffer, class Handler> void async_read_some(const Buffer& b, Handler&& h) {
        stream_.async_read_some(b, std::forward<Handler>(h));
    }

    template <class Buffer, class Handler> void async_write(const Buffer& b, Handler&& h) {
        asio::async_write(stream_, b, std::forward<Handler>(h));
    }

    // Records leave through the TLS engine asynchronously: a write that stopped half-way in a
    // record could not be taken back.
    template <class Buffer> std::size_t try_write(const Buffer&, asio::error_code& ec) {
        ec = asio::error::would_block;
        return 0;
    }

    void shutdown_send() {
        asio::error_code ignored;
        stream_.next_layer().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    }

    void close() {
        // Marked as shut down, so that the library keeps the session for the client's next
        // connection (it drops the session of a link that ended otherwise).
        if (SSL_is_init_finished(stream_.native_handle())) {
            SSL_set_shutdown(stream_.native_handle(), SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
        }
        asio::error_code ignored;
        stream_.next_layer().close(ignored);
    }

    std::string peer() const { return PlainStream::endpointText(stream_.next_layer()); }
    const std::string& subject() const noexcept { return subject_; }

private:
    asio::ssl::stream<asio::ip::tcp::socket> stream_;
    std::string subject_ = "-";
};

} // namespace moxe::monitor
