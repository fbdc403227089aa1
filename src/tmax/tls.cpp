#include "tmax/tls.h"

#include "tmax/tmax.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>

namespace moxe::tmax {

using Clock = std::chrono::steady_clock;

// The settings of one label, loaded once per process, and the newest session ticket of each
// monitor reached with them.
class TlsLink::Context {
public:
    SSL_CTX* ctx = nullptr;
    std::mutex mutex;
    std::map<std::string, SSL_SESSION*> sessions; // by "host:port"

    ~Context() {
        for (auto& [key, session] : sessions) {
            SSL_SESSION_free(session);
        }
        SSL_CTX_free(ctx);
    }
    // The kept session for `key` with a reference of its own, or nullptr.
    SSL_SESSION* session(const std::string& key) {
        std::lock_guard lock(mutex);
        const auto it = sessions.find(key);
        if (it == sessions.end()) {
            return nullptr;
        }
        SSL_SESSION_up_ref(it->second);
        return it->second;
    }
    void keep(const std::string& key, SSL_SESSION* session) {
        std::lock_guard lock(mutex);
        SSL_SESSION*& slot = sessions[key];
        if (slot != nullptr) {
            SSL_SESSION_free(slot);
        }
        slot = session;
    }
};

struct TlsCallbacks {
    // A new session ticket: kept for the next connection (the callback's reference is ours).
    static int newSession(SSL* ssl, SSL_SESSION* session) {
        auto* link = static_cast<TlsLink*>(SSL_get_app_data(ssl));
        if (link == nullptr || !SSL_SESSION_is_resumable(session)) {
            return 0;
        }
        link->gotTicket_ = true;
        link->context_->keep(link->sessionKey_, session);
        return 1;
    }
};

namespace {

// AES-128 first: its key schedule (SHA-256) is the cheaper one for short calls.
constexpr const char* kSuites =
    "TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256:TLS_AES_256_GCM_SHA384";

int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

std::string libraryReason() {
    const unsigned long e = ERR_peek_last_error();
    const char* r = e != 0 ? ERR_reason_error_string(e) : nullptr;
    return r != nullptr ? r : "unknown reason";
}

struct LoadResult {
    std::shared_ptr<TlsLink::Context> context;
    std::string reason;
};

LoadResult load(const TlsSettings& s) {
    auto c = std::make_shared<TlsLink::Context>();
    c->ctx = SSL_CTX_new(TLS_client_method());
    if (c->ctx == nullptr) {
        return {nullptr, "the TLS library cannot start (" + libraryReason() + ")"};
    }
    SSL_CTX_set_min_proto_version(c->ctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(c->ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_mode(c->ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_AUTO_RETRY);
    // A record's header and body in one receive rather than two.
    SSL_CTX_set_read_ahead(c->ctx, 1);
    SSL_CTX_set_ciphersuites(c->ctx, kSuites);
    // Tickets are kept by us, per monitor; the library's own cache is not used.
    SSL_CTX_set_session_cache_mode(c->ctx,
                                   SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(c->ctx, &TlsCallbacks::newSession);
    if (SSL_CTX_load_verify_locations(c->ctx, s.ca.c_str(), nullptr) != 1) {
        return {nullptr, "TMAX_TLS_CA (" + s.ca + ") cannot be read as PEM certificates"};
    }
    if (!s.cert.empty()) {
        if (SSL_CTX_use_certificate_chain_file(c->ctx, s.cert.c_str()) != 1) {
            return {nullptr, "TMAX_TLS_CERT (" + s.cert + ") cannot be read as a PEM certificate"};
        }
        if (SSL_CTX_use_PrivateKey_file(c->ctx, s.key.c_str(), SSL_FILETYPE_PEM) != 1) {
            return {nullptr, "TMAX_TLS_KEY (" + s.key + ") cannot be read as a PEM key"};
        }
        if (SSL_CTX_check_private_key(c->ctx) != 1) {
            return {nullptr, "TMAX_TLS_KEY does not belong to TMAX_TLS_CERT"};
        }
    }
    return {std::move(c), {}};
}

// One context per set of files for the whole process: loaded at the first connection, shared
// by every thread (an SSL_CTX is safe for that once set up). A failed load is not kept, so a
// file put right is taken at the next call.
LoadResult context(const TlsSettings& s) {
    static std::mutex mutex;
    // Never destroyed: the TLS library cleans itself up at exit before static objects would
    // free their contexts into it.
    static auto& contexts = *new std::map<std::string, std::shared_ptr<TlsLink::Context>>;
    const std::string key = s.ca + '\n' + s.cert + '\n' + s.key;
    std::lock_guard lock(mutex);
    if (const auto it = contexts.find(key); it != contexts.end()) {
        return {it->second, {}};
    }
    LoadResult r = load(s);
    if (r.context) {
        contexts.emplace(key, r.context);
    }
    ERR_clear_error();
    return r;
}

bool isIpAddress(const std::string& host) {
    ASN1_OCTET_STRING* ip = a2i_IPADDRESS(host.c_str());
    ERR_clear_error();
    if (ip == nullptr) {
        return false;
    }
    ASN1_OCTET_STRING_free(ip);
    return true;
}

// Why the monitor's certificate was not accepted, in the label's words.
std::string verifyReason(long v, const std::string& host) {
    switch (v) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        return "the server's certificate is not signed by TMAX_TLS_CA";
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return "the server's certificate is not made out for " + host +
               " (TMAX_HOST_ADDR): it belongs to another host";
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return "the server's certificate has expired";
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return "the server's certificate is not valid yet (is this machine's clock right?)";
    default:
        return std::string("the server's certificate was refused: ") +
               X509_verify_cert_error_string(v);
    }
}

// Why a handshake or a read failed, from the library's error queue and what is on the wire.
std::string failureReason(SSL* ssl, int fd, int sslError, const std::string& host) {
    const long v = SSL_get_verify_result(ssl);
    if (v != X509_V_OK) {
        return verifyReason(v, host);
    }
    const unsigned long e = ERR_peek_last_error();
    const int reason = e != 0 ? ERR_GET_REASON(e) : 0;
    switch (reason) {
    case SSL_R_TLSV1_ALERT_UNKNOWN_CA:
    case SSL_R_SSLV3_ALERT_BAD_CERTIFICATE:
    case SSL_R_SSLV3_ALERT_UNSUPPORTED_CERTIFICATE:
        return "the monitor does not accept this client's certificate (TMAX_TLS_CERT): it is not "
               "signed by the monitor's client CA";
    case SSL_R_SSLV3_ALERT_CERTIFICATE_EXPIRED:
        return "the monitor does not accept this client's certificate (TMAX_TLS_CERT): it has "
               "expired";
    case SSL_R_TLSV13_ALERT_CERTIFICATE_REQUIRED:
    case SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE:
        return "the monitor requires a client certificate: set TMAX_TLS_CERT and TMAX_TLS_KEY for "
               "this label";
    case SSL_R_WRONG_VERSION_NUMBER:
    case SSL_R_PACKET_LENGTH_TOO_LONG:
    case SSL_R_RECORD_LENGTH_MISMATCH:
    case SSL_R_UNEXPECTED_EOF_WHILE_READING:
        break; // below: what the monitor sent
    default:
        if (reason != 0) {
            return std::string("the secure link to the monitor failed: ") + libraryReason();
        }
    }
    // A plain monitor answers a handshake with a frame of its own protocol.
    char head[4] = {};
    const ssize_t n = ::recv(fd, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
    if (reason == SSL_R_WRONG_VERSION_NUMBER || reason == SSL_R_PACKET_LENGTH_TOO_LONG ||
        reason == SSL_R_RECORD_LENGTH_MISMATCH || (n == 4 && std::string_view(head, 4) == "MOXW")) {
        return "the monitor on this port does not use TLS: remove TMAX_TLS_CA, TMAX_TLS_CERT and "
               "TMAX_TLS_KEY from the label, or turn on [Tls] in the monitor's settings";
    }
    if (sslError == SSL_ERROR_ZERO_RETURN || sslError == SSL_ERROR_SYSCALL ||
        sslError == SSL_ERROR_SSL) {
        return "the monitor closed the connection during the secure handshake";
    }
    return "the secure handshake with the monitor failed";
}

// Waits for the socket to be ready for what the library asked; false at the deadline.
bool await(int fd, int sslError, Clock::time_point deadline) {
    pollfd p{fd, static_cast<short>(sslError == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
    for (;;) {
        const int ms = remainingMs(deadline);
        if (ms == 0) {
            return false;
        }
        const int rc = ::poll(&p, 1, ms);
        if (rc < 0 && errno == EINTR) {
            continue;
        }
        return rc != 0; // ready, or a failure that the next library call reports
    }
}

// The socket's bytes through send and recv: the library's own socket BIO writes with write(),
// which raises SIGPIPE when the monitor has gone, and a library must not end its program.
int bioWrite(BIO* b, const char* data, int len) {
    const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(b)));
    BIO_clear_retry_flags(b);
    const ssize_t n = ::send(fd, data, static_cast<std::size_t>(len), MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        BIO_set_retry_write(b);
    }
    return static_cast<int>(n);
}

int bioRead(BIO* b, char* data, int len) {
    const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(b)));
    BIO_clear_retry_flags(b);
    const ssize_t n = ::recv(fd, data, static_cast<std::size_t>(len), 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        BIO_set_retry_read(b);
    }
    return static_cast<int>(n);
}

long bioCtrl(BIO*, int cmd, long, void*) {
    return cmd == BIO_CTRL_FLUSH ? 1 : 0;
}

int bioCreate(BIO* b) {
    BIO_set_init(b, 1);
    return 1;
}

BIO* socketBio(int fd) {
    static BIO_METHOD* const method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "moxe socket");
        if (m != nullptr) {
            BIO_meth_set_write(m, bioWrite);
            BIO_meth_set_read(m, bioRead);
            BIO_meth_set_ctrl(m, bioCtrl);
            BIO_meth_set_create(m, bioCreate);
        }
        return m;
    }();
    BIO* b = method != nullptr ? BIO_new(method) : nullptr;
    if (b != nullptr) {
        BIO_set_data(b, reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
    }
    return b;
}

class NonBlocking {
public:
    explicit NonBlocking(int fd) : fd_(fd), flags_(::fcntl(fd, F_GETFL)) {
        ::fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK);
    }
    ~NonBlocking() { ::fcntl(fd_, F_SETFL, flags_); }
    NonBlocking(const NonBlocking&) = delete;
    NonBlocking& operator=(const NonBlocking&) = delete;

private:
    int fd_;
    int flags_;
};

} // namespace

TlsLink::TlsLink(int fd, std::shared_ptr<Context> context, std::string sessionKey)
    : fd_(fd), context_(std::move(context)), sessionKey_(std::move(sessionKey)) {}

TlsLink::~TlsLink() {
    if (ssl_ != nullptr) {
        if (failure_.empty() && SSL_is_init_finished(ssl_)) {
            // A close_notify, so that the monitor sees a link ended in good order; no wait for
            // its answer.
            NonBlocking nonBlocking(fd_);
            SSL_shutdown(ssl_);
        }
        SSL_free(ssl_);
    }
}

bool TlsLink::resumed() const noexcept {
    return ssl_ != nullptr && SSL_session_reused(ssl_) == 1;
}

TlsLink::Result TlsLink::handshake(int fd, const TlsSettings& settings, const std::string& host,
                                   int port, Clock::time_point deadline) {
    ERR_clear_error();
    LoadResult loaded = context(settings);
    if (!loaded.context) {
        return {nullptr, TPESYSTEM, loaded.reason};
    }
    const std::string key = host + ":" + std::to_string(port);
    std::unique_ptr<TlsLink> link(new TlsLink(fd, loaded.context, key));
    SSL* ssl = SSL_new(loaded.context->ctx);
    BIO* bio = ssl != nullptr ? socketBio(fd) : nullptr;
    if (bio == nullptr) {
        SSL_free(ssl);
        return {nullptr, TPESYSTEM, "the TLS library cannot start (" + libraryReason() + ")"};
    }
    SSL_set_bio(ssl, bio, bio);
    link->ssl_ = ssl;
    SSL_set_app_data(ssl, link.get());
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    const bool byAddress = isIpAddress(host);
    if (byAddress ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1
                  : X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0) != 1 ||
                        SSL_set_tlsext_host_name(ssl, host.c_str()) != 1) {
        return {nullptr, TPESYSTEM, "'" + host + "' cannot be checked against a certificate"};
    }
    if (SSL_SESSION* kept = loaded.context->session(key)) {
        SSL_set_session(ssl, kept);
        SSL_SESSION_free(kept);
    }

    NonBlocking nonBlocking(fd); // every wait of the handshake is bounded by the deadline
    auto failed = [&](int sslError) {
        Result r{nullptr, TPESYSTEM, failureReason(ssl, fd, sslError, host)};
        ERR_clear_error();
        return r;
    };
    for (;;) {
        const int rc = SSL_connect(ssl);
        if (rc == 1) {
            break;
        }
        const int e = SSL_get_error(ssl, rc);
        if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) {
            return failed(e);
        }
        if (!await(fd, e, deadline)) {
            return {nullptr, TPETIME,
                    "the secure handshake with the monitor did not finish within "
                    "TMAX_CONNECT_TIMEOUT"};
        }
    }
    // Under TLS 1.3 the monitor checks this client's certificate after the client has
    // finished: its verdict (a ticket, or an alert) is awaited here, within the connect
    // timeout, rather than surfacing as a broken reply later. A resumed session was accepted
    // before.
    if (SSL_version(ssl) >= TLS1_3_VERSION && !link->resumed()) {
        while (!link->gotTicket_) {
            bool gotData = false;
            if (!link->takePending(gotData)) {
                return {nullptr, TPESYSTEM, link->failure_};
            }
            if (gotData || link->gotTicket_) {
                break;
            }
            if (!await(fd, SSL_ERROR_WANT_READ, deadline)) {
                return {nullptr, TPETIME,
                        "the monitor did not confirm the secure handshake within "
                        "TMAX_CONNECT_TIMEOUT"};
            }
        }
    }
    ERR_clear_error();
    return {std::move(link), 0, {}};
}

bool TlsLink::takePending(bool& gotData) noexcept {
    NonBlocking nonBlocking(fd_);
    char byte = 0;
    const int rc = SSL_peek(ssl_, &byte, 1);
    if (rc > 0) {
        gotData = true;
        return true;
    }
    const int e = SSL_get_error(ssl_, rc);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
        return true;
    }
    failure_ = failureReason(ssl_, fd_, e, {});
    ERR_clear_error();
    return false;
}

bool TlsLink::stale() noexcept {
    if (SSL_has_pending(ssl_) == 1) {
        return true;
    }
    pollfd p{fd_, POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 0) == 0) {
        return false;
    }
    // Something arrived on an idle link: a ticket is fine, anything else is not.
    bool gotData = false;
    if (!takePending(gotData) || gotData) {
        return true;
    }
    p.revents = 0;
    return ::poll(&p, 1, 0) != 0;
}

ssize_t TlsLink::write(const char* data, std::size_t n) noexcept {
    ERR_clear_error();
    const int rc = SSL_write(ssl_, data, static_cast<int>(std::min<std::size_t>(n, INT_MAX)));
    if (rc > 0) {
        return rc;
    }
    const int e = SSL_get_error(ssl_, rc);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
        errno = EAGAIN;
        return -1;
    }
    failure_ = failureReason(ssl_, fd_, e, {});
    ERR_clear_error();
    errno = EPIPE;
    return -1;
}

ssize_t TlsLink::read(char* data, std::size_t n) noexcept {
    ERR_clear_error();
    const int rc = SSL_read(ssl_, data, static_cast<int>(std::min<std::size_t>(n, INT_MAX)));
    if (rc > 0) {
        return rc;
    }
    const int e = SSL_get_error(ssl_, rc);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
        errno = EAGAIN;
        return -1;
    }
    const unsigned long last = ERR_peek_last_error();
    if (e == SSL_ERROR_ZERO_RETURN || (e == SSL_ERROR_SYSCALL && last == 0) ||
        (last != 0 && ERR_GET_REASON(last) == SSL_R_UNEXPECTED_EOF_WHILE_READING)) {
        ERR_clear_error();
        return 0; // the monitor closed the connection, as after its idle timeout
    }
    failure_ = failureReason(ssl_, fd_, e, {});
    ERR_clear_error();
    errno = ECONNRESET;
    return -1;
}

} // namespace moxe::tmax
