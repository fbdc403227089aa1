#include "monitor/tls_stream.h"

#include "monitor/config.h"
#include "monitor/listener.h"
#include "monitor/session_impl.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace moxe::monitor {

template class Session<TlsStream>;

namespace {

constexpr long kSessionCacheSize = 10000;

std::string libraryReason() {
    const unsigned long e = ERR_peek_last_error();
    const char* r = e != 0 ? ERR_reason_error_string(e) : nullptr;
    ERR_clear_error();
    return r != nullptr ? r : "unknown reason";
}

} // namespace

std::unique_ptr<asio::ssl::context> makeServerTlsContext(const Config& config) {
    auto context = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    SSL_CTX* ctx = context->native_handle();
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION |
                                 SSL_OP_CIPHER_SERVER_PREFERENCE);
    // AES-128 first: its key schedule (SHA-256) is the cheaper one for short calls.
    SSL_CTX_set_ciphersuites(
        ctx, "TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256:TLS_AES_256_GCM_SHA384");
    if (SSL_CTX_use_certificate_chain_file(ctx, config.tlsCert.c_str()) != 1) {
        throw ConfigError("Tls.CertFile " + config.tlsCert +
                          " cannot be read as a PEM certificate: " + libraryReason());
    }
    if (SSL_CTX_use_PrivateKey_file(ctx, config.tlsKey.c_str(), SSL_FILETYPE_PEM) != 1) {
        throw ConfigError("Tls.KeyFile " + config.tlsKey +
                          " cannot be read as a PEM key: " + libraryReason());
    }
    if (SSL_CTX_check_private_key(ctx) != 1) {
        throw ConfigError("Tls.KeyFile " + config.tlsKey + " does not belong to Tls.CertFile " +
                          config.tlsCert);
    }
    int verify = SSL_VERIFY_NONE;
    if (!config.tlsClientCa.empty()) {
        if (SSL_CTX_load_verify_locations(ctx, config.tlsClientCa.c_str(), nullptr) != 1) {
            throw ConfigError("Tls.ClientCaFile " + config.tlsClientCa +
                              " cannot be read as PEM certificates: " + libraryReason());
        }
        // Tells the clients which CA their certificate must come from.
        if (STACK_OF(X509_NAME)* names = SSL_load_client_CA_file(config.tlsClientCa.c_str())) {
            SSL_CTX_set_client_CA_list(ctx, names);
        }
        verify = SSL_VERIFY_PEER | (config.requireClientCert ? SSL_VERIFY_FAIL_IF_NO_PEER_CERT : 0);
    }
    SSL_CTX_set_verify(ctx, verify, nullptr);
    // Resumption through tickets that name a session the host keeps (TLS 1.3 stateful tickets,
    // each good once): a stateless ticket would carry the client's certificate, which OpenSSL 3
    // decodes anew at every resumption, which measured slower here. The cache is
    // bounded; the oldest sessions go first, and every session expires after an hour.
    static const unsigned char kSessionContext[] = "moxe-monitor";
    SSL_CTX_set_session_id_context(ctx, kSessionContext, sizeof kSessionContext - 1);
    SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_SERVER);
    SSL_CTX_sess_set_cache_size(ctx, kSessionCacheSize);
    SSL_CTX_set_timeout(ctx, 3600);
    SSL_CTX_set_num_tickets(ctx, 1);
    ERR_clear_error();
    return context;
}

namespace {

class CertificateCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "client certificate"; }
    std::string message(int v) const override {
        return std::string("client certificate refused: ") + X509_verify_cert_error_string(v);
    }
};

} // namespace

asio::error_code refusal(SSL* ssl, const asio::error_code& e) {
    static const CertificateCategory category;
    const long v = SSL_get_verify_result(ssl);
    return v != X509_V_OK ? asio::error_code(static_cast<int>(v), category) : e;
}

std::string peerSubject(SSL* ssl) {
    X509* cert = SSL_get0_peer_certificate(ssl);
    if (cert == nullptr) {
        return "-";
    }
    BIO* bio = BIO_new(BIO_s_mem());
    if (bio == nullptr) {
        return "?";
    }
    // RFC 2253 order without spaces, e.g. "CN=desk-01,O=moxe": one word of the log line.
    X509_NAME_print_ex(bio, X509_get_subject_name(cert), 0,
                       XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    std::string subject(data, static_cast<std::size_t>(n > 0 ? n : 0));
    BIO_free(bio);
    for (char& c : subject) {
        if (c == ' ' || static_cast<unsigned char>(c) < 0x20) {
            c = '_';
        }
    }
    return subject.empty() ? "-" : subject;
}

SessionFactory tlsSessions(asio::ssl::context& context) {
    return
        [&context](SessionContext& sessions, WorkerThread& worker, asio::ip::tcp::socket socket) {
            return std::make_shared<Session<TlsStream>>(sessions, worker.worker,
                                                        TlsStream(std::move(socket), context));
        };
}

} // namespace moxe::monitor
