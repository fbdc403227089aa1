// The host's [Tls] settings and the rule that a host off loopback serves TLS with required
// client certificates unless AllowPlaintext=yes says otherwise.
#include "monitor/config.h"

#include "support/temp_root.h"

#include <gtest/gtest.h>

namespace moxe::monitor {
namespace {

TEST(MonitorTlsConfig, SettingsAndTheAddressesThatNeedThem) {
    test::TempRoot root(false);
    const auto file = root.path() / "Ini/monitor.ini";
    // The keys come in mixed case (tls, certfile) with CRLF endings and the values No and YES, so
    // loading checks names and yes/no values regardless of case; "maybe" is no boolean and throws.
    test::writeFile(file, "[tls]\r\ncertfile=/p/host.crt\r\nKeyFile=/p/host.key\r\n"
                          "ClientCaFile=/p/ca.crt\r\nRequireClientCert=No\r\n"
                          "[Monitor]\r\nAllowPlaintext=YES\r\n");
    // Defaults before loading: no TLS, client certificates required, plaintext not allowed.
    Config c = defaultConfig();
    EXPECT_FALSE(c.tls());
    EXPECT_TRUE(c.requireClientCert);
    EXPECT_FALSE(c.allowPlaintext);
    loadConfigFile(file, true, c);
    EXPECT_TRUE(c.tls());
    EXPECT_EQ(c.tlsKey, "/p/host.key");
    EXPECT_EQ(c.tlsClientCa, "/p/ca.crt");
    EXPECT_FALSE(c.requireClientCert);
    EXPECT_TRUE(c.allowPlaintext);
    test::writeFile(file, "[Tls]\r\nRequireClientCert=maybe\r\n");
    EXPECT_THROW(loadConfigFile(file, true, c), ConfigError);

    struct Case {
        const char* listen;
        bool cert, clientCa, require, allowPlaintext;
        const char* error; // empty: accepted
    };
    // Any 127.x.x.x address, ::1 and the IPv4-mapped loopback pass without TLS, and wildcard
    // addresses need AllowPlaintext=yes. Another address needs a certificate with required client
    // certificates, or AllowPlaintext. Required client certificates with TLS need a CA file, and a
    // CA file alone needs a certificate.
    const Case cases[] = {
        {"127.0.0.1", false, false, true, false, ""},
        {"127.8.9.10", false, false, true, false, ""},
        {"::1", false, false, true, false, ""},
        {"::ffff:127.0.0.1", false, false, true, false, ""},
        {"0.0.0.0", false, false, true, false, "AllowPlaintext=yes"},
        {"::", false, false, true, false, "AllowPlaintext=yes"},
        {"10.1.2.3", false, false, true, false, "without TLS and client certificates"},
        {"10.1.2.3", true, false, false, false, "without required client certificates"},
        {"10.1.2.3", true, true, false, false, "without required client certificates"},
        {"10.1.2.3", true, true, true, false, ""},
        {"10.1.2.3", false, false, true, true, ""},
        {"127.0.0.1", true, false, true, false, "needs Tls.ClientCaFile"},
        {"127.0.0.1", true, false, false, false, ""},
        {"127.0.0.1", false, true, true, false, "needs Tls.CertFile"},
    };
    for (const Case& k : cases) {
        // The trace adds tls and ca to the address, telling apart the cases that share 10.1.2.3.
        SCOPED_TRACE(std::string(k.listen) + (k.cert ? " tls" : "") + (k.clientCa ? " ca" : ""));
        Config d = defaultConfig();
        d.listenAddress = k.listen;
        if (k.cert) {
            d.tlsCert = "/p/host.crt";
            d.tlsKey = "/p/host.key";
        }
        if (k.clientCa) {
            d.tlsClientCa = "/p/ca.crt";
        }
        d.requireClientCert = k.require;
        d.allowPlaintext = k.allowPlaintext;
        // An empty error means the case must validate; otherwise the ConfigError message must
        // contain that fragment.
        if (*k.error == '\0') {
            EXPECT_NO_THROW(validate(d));
            continue;
        }
        try {
            validate(d);
            // Reached only when validate accepts a case that must be refused.
            ADD_FAILURE() << "accepted";
        } catch (const ConfigError& e) {
            EXPECT_NE(std::string(e.what()).find(k.error), std::string::npos) << e.what();
        }
    }
    // A certificate with no key file is refused.
    Config half = defaultConfig();
    half.tlsCert = "/p/host.crt";
    EXPECT_THROW(validate(half), ConfigError);
}

} // namespace
} // namespace moxe::monitor
