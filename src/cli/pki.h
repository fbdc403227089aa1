#pragma once
// A small certificate authority for the secure link between the clients and moxe-monitor:
// one CA, and server and client certificates signed by it. Keys are ECDSA P-256 in PEM,
// written with mode 0600; certificates are X.509 v3 in PEM.
//
//   DIR/ca.crt, DIR/ca.key        the authority (initAuthority)
//   DIR/NAME.crt, DIR/NAME.key    a host's or a client's certificate (issue)
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace moxe::pki {

// A refused input or a failure of the crypto library; the message says which file and why.
class PkiError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Lifetimes: long for the authority, about a year for the certificates it signs (browsers'
// and review checklists' limit), valid from an hour ago so that a clock a little behind
// accepts a certificate made a moment ago.
inline constexpr std::chrono::hours kAuthorityLifetime{24 * 3650};
inline constexpr std::chrono::hours kLeafLifetime{24 * 397};

// Validity relative to now: [now + from, now + until].
struct Validity {
    std::chrono::seconds from{-3600};
    std::chrono::seconds until{kLeafLifetime};
};

// Makes DIR (mode 0700 when new) and the authority in it. Refuses when DIR/ca.key or
// DIR/ca.crt exists already: an authority is never replaced by accident, since every
// certificate it signed would stop being accepted.
void initAuthority(const std::filesystem::path& dir);

enum class Role { Server, Client };

// Makes DIR/NAME.crt and DIR/NAME.key signed by the authority of DIR. NAME (letters, digits,
// '.', '_', '-'; not "ca") is the certificate's common name, the subject the host's access log
// shows for a client. A server certificate names its `hosts` (DNS names or IP addresses) as
// subject alternative names, which clients check against the address they dialled; a client
// certificate takes none. Refuses to overwrite an existing NAME.crt or NAME.key.
void issue(const std::filesystem::path& dir, const std::string& name, Role role,
           const std::vector<std::string>& hosts, Validity validity = {});

// True when `name` can name a certificate (see issue).
bool validName(const std::string& name);

} // namespace moxe::pki
