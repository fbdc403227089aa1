/*
 * Makes a small certificate authority and the server and client certificates it signs, through
 * OpenSSL. initAuthority writes a self-signed authority certificate and its P-256 key as ca.crt
 * and ca.key. issue reads both back, checks that they match, and makes a new key and certificate
 * for a name. It signs them with the authority's key and writes NAME.key and NAME.crt in the same
 * folder. OpenSSL objects are held in Owned pointers released by Free, and OpenSSL failures become
 * a PkiError carrying the library's reason.
 */
#include "cli/pki.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace moxe::pki {

namespace fs = std::filesystem;

namespace {

// One deleter for each OpenSSL type used here; overload resolution picks the matching free
// function for each Owned type.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(ASN1_OCTET_STRING* p) const { ASN1_OCTET_STRING_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
};
template <typename T> using Owned = std::unique_ptr<T, Free>;

// The crypto library's own reason for the last failure, for the message.
[[noreturn]] void fail(const std::string& what) {
    // Takes the oldest error in OpenSSL's queue and clears the rest, so a later failure does not
    // report a stale reason.
    const unsigned long e = ERR_get_error();
    ERR_clear_error();
    char reason[256] = "unknown reason";
    if (e != 0) {
        ERR_error_string_n(e, reason, sizeof reason);
    }
    throw PkiError(what + ": " + reason);
}

// For OpenSSL calls that return 1 on success; 0 and negative results both count as failure.
void check(int ok, const char* what) {
    if (ok != 1) {
        fail(what);
    }
}

Owned<EVP_PKEY> newKey() {
    Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
    if (!key) {
        fail("cannot make an ECDSA P-256 key");
    }
    return key;
}

// Writes through a new file that nobody else can read: the key is never, not even for a
// moment, in a file of wider permissions. O_EXCL: an existing file is never overwritten.
void writeFile(const fs::path& path, mode_t mode, const std::string& text) {
    // Fails with EEXIST when the file is present; the mode passed here is only an upper bound that
    // the umask may lower.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        throw PkiError("cannot create " + path.string() + ": " + std::strerror(errno));
    }
    ::fchmod(fd, mode); // the umask may have taken bits that a certificate's readers need
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A write interrupted by a signal is retried; a short write only advances done, and the
        // loop writes the rest.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Any other error, or a write of zero bytes, closes and removes the partial file so no
        // truncated key or certificate remains.
        if (n <= 0) {
            const int e = errno;
            ::close(fd);
            ::unlink(path.c_str());
            throw PkiError("cannot write " + path.string() + ": " + std::strerror(e));
        }
        done += static_cast<std::size_t>(n);
    }
    // fsync makes the content durable before success is reported; a failure here still removes the
    // file.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(path.c_str());
        throw PkiError("cannot write " + path.string());
    }
}

std::string pem(const std::function<int(BIO*)>& write, const char* what) {
    // An in-memory BIO collects the PEM text so that it goes through writeFile's exclusive,
    // mode-controlled creation.
    Owned<BIO> bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1) {
        fail(std::string("cannot encode ") + what);
    }
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    std::string text(data, static_cast<std::size_t>(n));
    // The BIO's buffer is wiped after copying, since for a key it holds the private key in clear
    // until the BIO is freed.
    OPENSSL_cleanse(data, static_cast<std::size_t>(n));
    return text;
}

void writeKey(const fs::path& path, EVP_PKEY* key) {
    std::string text = pem(
        [key](BIO* b) {
            // No cipher and no passphrase: the key is written unencrypted, guarded by the 0600
            // file mode.
            return PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr);
        },
        "the key");
    writeFile(path, 0600, text);
    // The string copy of the key's PEM text is wiped too once it is on disk.
    OPENSSL_cleanse(text.data(), text.size());
}

void writeCert(const fs::path& path, X509* cert) {
    writeFile(path, 0644,
              pem([cert](BIO* b) { return PEM_write_bio_X509(b, cert); }, "the certificate"));
}

Owned<EVP_PKEY> readKey(const fs::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        throw PkiError("cannot read " + path.string() + ": " + std::strerror(errno));
    }
    Owned<EVP_PKEY> key(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr));
    std::fclose(f);
    if (!key) {
        fail("cannot read the key " + path.string());
    }
    return key;
}

Owned<X509> readCert(const fs::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        throw PkiError("cannot read " + path.string() + ": " + std::strerror(errno));
    }
    Owned<X509> cert(PEM_read_X509(f, nullptr, nullptr, nullptr));
    std::fclose(f);
    if (!cert) {
        fail("cannot read the certificate " + path.string());
    }
    return cert;
}

void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The issuer certificate supplies the key identifier that authorityKeyIdentifier copies; for
    // the authority itself, issuer and subject are one certificate.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    Owned<X509_EXTENSION> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
    if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) {
        fail("cannot add the extension " + value);
    }
}

// A certificate of `key` for `commonName` with a random 128-bit serial number, not yet signed.
Owned<X509> newCert(EVP_PKEY* key, const std::string& commonName, const Validity& validity) {
    Owned<X509> cert(X509_new());
    if (!cert) {
        fail("cannot make a certificate");
    }
    // The version value 2 means X.509 v3, the version that carries extensions.
    check(X509_set_version(cert.get(), 2), "version");
    unsigned char serial[16];
    check(RAND_bytes(serial, sizeof serial), "serial number");
    // Clearing the top bit keeps the big-endian number below 2^127, so its DER integer is
    // positive; 127 of the 128 bits stay random.
    serial[0] &= 0x7f; // positive
    Owned<BIGNUM> bn(BN_bin2bn(serial, sizeof serial, nullptr));
    if (!bn || BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get())) == nullptr) {
        fail("serial number");
    }
    // Both bounds are offsets in seconds from now; the authority's {-3600, kAuthorityLifetime}
    // starts one hour in the past.
    if (X509_gmtime_adj(X509_getm_notBefore(cert.get()), validity.from.count()) == nullptr ||
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), validity.until.count()) == nullptr) {
        fail("validity");
    }
    X509_NAME* name = X509_get_subject_name(cert.get());
    // The subject is O=moxe plus a CN of the given name; the -1 length makes OpenSSL take each
    // string's own length.
    check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>("moxe"), -1, -1, 0),
          "subject");
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                                     -1, 0),
          "subject");
    check(X509_set_pubkey(cert.get(), key), "public key");
    return cert;
}

bool validHost(const std::string& h) {
    // 253 characters is the longest textual DNS name; an empty host is refused too.
    if (h.empty() || h.size() > 253) {
        return false;
    }
    for (const char c : h) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':' || c == '*';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// "IP:1.2.3.4" for an address, "DNS:name" for anything else.
std::string altName(const std::string& host) {
    Owned<ASN1_OCTET_STRING> ip(a2i_IPADDRESS(host.c_str()));
    // A failed address parse leaves an error in OpenSSL's queue; clearing it keeps fail() from
    // reporting it later.
    ERR_clear_error();
    return (ip ? "IP:" : "DNS:") + host;
}

} // namespace

bool validName(const std::string& name) {
    // "ca" is refused so NAME.key and NAME.crt can never be the authority's files; a leading '.'
    // or '-' is refused as well.
    if (name.empty() || name.size() > 64 || name == "ca" || name.front() == '.' ||
        name.front() == '-') {
        return false;
    }
    // No '/' passes, so NAME.crt and NAME.key stay inside DIR.
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

void initAuthority(const fs::path& dir) {
    std::error_code ec;
    // A folder made here is set to owner-only access; an existing folder keeps its permissions,
    // and an error from setting them is ignored.
    if (!fs::exists(dir, ec)) {
        fs::create_directories(dir, ec);
        if (ec) {
            throw PkiError("cannot create " + dir.string() + ": " + ec.message());
        }
        fs::permissions(dir, fs::perms::owner_all, ec);
    }
    if (!fs::is_directory(dir, ec)) {
        throw PkiError(dir.string() + " is not a folder");
    }
    // Either file being present stops the run before a key is made, so a half-present authority is
    // not completed.
    for (const char* file : {"ca.key", "ca.crt"}) {
        if (fs::exists(dir / file, ec)) {
            throw PkiError((dir / file).string() +
                           " exists already: an authority is never replaced (move it away first)");
        }
    }
    Owned<EVP_PKEY> key = newKey();
    const Validity validity{std::chrono::seconds(-3600), kAuthorityLifetime};
    Owned<X509> cert = newCert(key.get(), "moxe certificate authority", validity);
    // Self-signed: the issuer name is the certificate's own subject name.
    check(X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get())), "issuer");
    // pathlen:0 lets the authority sign end certificates but no further authorities.
    addExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    addExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // issue's keyid:always copies this subject key identifier into each issued certificate, so it
    // must be present here.
    addExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) {
        fail("cannot sign the authority's certificate");
    }
    writeKey(dir / "ca.key", key.get());
    writeCert(dir / "ca.crt", cert.get());
}

void issue(const fs::path& dir, const std::string& name, Role role,
           const std::vector<std::string>& hosts, Validity validity) {
    // All arguments are checked before any file is read or any key is made.
    if (!validName(name)) {
        throw PkiError("'" + name +
                       "' cannot name a certificate: use letters, digits, '.', '_', "
                       "'-' (at most 64, not 'ca')");
    }
    if (role == Role::Server && hosts.empty()) {
        throw PkiError("a server certificate needs at least one --server HOST");
    }
    for (const auto& h : hosts) {
        if (!validHost(h)) {
            throw PkiError("'" + h + "' is not a host name or IP address");
        }
    }
    const fs::path certPath = dir / (name + ".crt");
    const fs::path keyPath = dir / (name + ".key");
    std::error_code ec;
    // Checking first avoids generating and signing for nothing; writeFile's O_EXCL still refuses a
    // file that appears in the meantime.
    for (const auto& p : {certPath, keyPath}) {
        if (fs::exists(p, ec)) {
            throw PkiError(p.string() + " exists already (move it away first)");
        }
    }
    Owned<EVP_PKEY> caKey = readKey(dir / "ca.key");
    Owned<X509> caCert = readCert(dir / "ca.crt");
    // The authority's key must match ca.crt, or the certificates it signs would not verify against
    // that certificate.
    if (X509_check_private_key(caCert.get(), caKey.get()) != 1) {
        fail((dir / "ca.key").string() + " does not belong to " + (dir / "ca.crt").string());
    }
    Owned<EVP_PKEY> key = newKey();
    Owned<X509> cert = newCert(key.get(), name, validity);
    check(X509_set_issuer_name(cert.get(), X509_get_subject_name(caCert.get())), "issuer");
    // CA:FALSE and only digitalSignature: the issued certificate cannot sign others, and its
    // extended key usage follows the role.
    addExtension(cert.get(), caCert.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), caCert.get(), NID_key_usage, "critical,digitalSignature");
    addExtension(cert.get(), caCert.get(), NID_ext_key_usage,
                 role == Role::Server ? "serverAuth" : "clientAuth");
    addExtension(cert.get(), caCert.get(), NID_subject_key_identifier, "hash");
    addExtension(cert.get(), caCert.get(), NID_authority_key_identifier, "keyid:always");
    if (role == Role::Server) {
        std::string names;
        for (const auto& h : hosts) {
            names += (names.empty() ? "" : ",") + altName(h);
        }
        addExtension(cert.get(), caCert.get(), NID_subject_alt_name, names);
    }
    if (X509_sign(cert.get(), caKey.get(), EVP_sha256()) <= 0) {
        fail("cannot sign the certificate");
    }
    writeKey(keyPath, key.get());
    // The certificate's own write error is rethrown after the cleanup; an error from removing the
    // key is ignored in ec.
    try {
        writeCert(certPath, cert.get());
    } catch (...) {
        fs::remove(keyPath, ec); // no key without its certificate
        throw;
    }
}

} // namespace moxe::pki
