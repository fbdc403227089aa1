// The calling thread's session with the monitor: environment, connection, calls, errors.
#include "tmax/connection.h"
#include "tmax/internal.h"

#include "platform/ini_file.h"
#include "platform/paths.h"
#include "wire/frame.h"

#include <new>
#include <string>

namespace moxe::tmax {

namespace {

constexpr std::int32_t kDefaultConnectTimeout = 3;
constexpr std::int32_t kDefaultBlockTimeout = 60;
constexpr std::int32_t kMaxTimeout = 24 * 3600;
constexpr long kKnownFlags = TPNOBLOCK | TPSIGRSTRT | TPNOREPLY | TPNOTRAN | TPNOTIME;

struct Environment {
    bool loaded = false;
    // The label's host, then its backup when the label names one.
    std::vector<platform::Endpoint> endpoints;
    std::chrono::seconds connectTimeout{kDefaultConnectTimeout};
    std::chrono::seconds blockTimeout{kDefaultBlockTimeout};
    TlsSettings tls;
};

struct ThreadState {
    Environment env;
    Connection connection;
    std::vector<platform::Endpoint> connectedTo; // the endpoints of the open connection
    TlsSettings connectedTls;
    std::uint32_t nextCallId = 1;
    std::string out;     // the request frame, kept to reuse its room
    wire::Reply decoded; // likewise the decoded reply
    int err = 0;
    // Why the secure link failed in the last call (empty: it did not, or the label is plain),
    // and tpstrerror's sentence built from it.
    std::string linkFailure;
    std::string errorText;
};

ThreadState& state() {
    thread_local ThreadState s;
    return s;
}

// The backup of a label: TMAX_BACKUP_ADDR (default: the host itself) and TMAX_BACKUP_PORT
// (default: the host's port); a label with neither has none. False for a bad port.
bool readBackup(const platform::IniFile& ini, std::string_view label,
                const platform::Endpoint& host, std::vector<platform::Endpoint>& out) {
    out = {host};
    const std::string addr = ini.readString(label, "TMAX_BACKUP_ADDR", "");
    const std::string portText = ini.readString(label, "TMAX_BACKUP_PORT", "");
    if (addr.empty() && portText.empty()) {
        return true;
    }
    platform::Endpoint backup{addr.empty() ? host.host : addr, host.port};
    if (!portText.empty()) {
        const auto port = platform::parseInt32(portText);
        if (!port || *port < 1 || *port > 65535) {
            return false;
        }
        backup.port = *port;
    }
    if (!(backup == host)) {
        out.push_back(std::move(backup));
    }
    return true;
}

// A timeout key in whole seconds from 1 to a day. A missing key, or one that is no number or
// out of range, takes the default, as the component reads the same file: refusing the label
// would let the component's reachability check pass while every call fails unconnected.
std::chrono::seconds readTimeout(const platform::IniFile& ini, std::string_view label,
                                 std::string_view key, std::int32_t def) {
    const auto v = platform::parseInt32(ini.readString(label, key, ""));
    return std::chrono::seconds(v && *v >= 1 && *v <= kMaxTimeout ? *v : def);
}

// The label's secure-link files. None: plain TCP. A CA alone: the monitor is checked, no
// client certificate is shown. A certificate needs its key and a CA; anything else is refused.
bool readTls(const platform::IniFile& ini, std::string_view label, TlsSettings& out) {
    auto path = [&](std::string_view key) {
        const std::string v = ini.readString(label, key, "");
        return v.empty() ? std::string() : platform::mapPath(v).string();
    };
    out.ca = path("TMAX_TLS_CA");
    out.cert = path("TMAX_TLS_CERT");
    out.key = path("TMAX_TLS_KEY");
    if (out.cert.empty() != out.key.empty()) {
        return false;
    }
    return out.ca.empty() ? out.cert.empty() : true;
}

int fail(int err) noexcept {
    setError(err);
    return -1;
}

bool knownErrorNumber(std::int32_t e) noexcept {
    return (e >= TPEABORT && e <= TPGOTSIG) || e == TPEITYPE || e == TPEOTYPE;
}

int call(const char* svc, char* idata, char** odata, long* olen, long flags) {
    ThreadState& s = state();
    if (svc == nullptr || odata == nullptr || olen == nullptr || (flags & ~kKnownFlags) != 0 ||
        (flags & TPNOREPLY) != 0) {
        return fail(TPEINVAL);
    }
    const std::string_view service(svc);
    if (!wire::validServiceName(service, wire::Limits{}.maxServiceName)) {
        return fail(TPEINVAL);
    }
    static const wire::FieldBuffer kEmpty;
    const wire::FieldBuffer* request = &kEmpty;
    if (idata != nullptr) {
        Buffer* in = findBuffer(idata);
        if (in == nullptr) {
            return fail(TPEINVAL);
        }
        if (in->kind != BufferKind::Field) {
            return fail(TPEITYPE);
        }
        request = &in->fields;
    }
    Buffer* previous = nullptr;
    if (*odata != nullptr) {
        previous = findBuffer(*odata);
        if (previous == nullptr) {
            return fail(TPEINVAL);
        }
    }
    if (!s.env.loaded) {
        return fail(TPEPROTO);
    }
    s.linkFailure.clear();

    std::uint32_t callId = s.nextCallId++;
    if (callId == 0) {
        callId = s.nextCallId++; // 0 marks replies about the connection as a whole
    }
    s.out.clear();
    wire::encodeRequest(callId, static_cast<std::uint32_t>(flags), service, *request, s.out);

    Connection& c = s.connection;
    if (c.isOpen() && c.stale()) {
        c.close();
    }
    const bool fresh = !c.isOpen();
    if (fresh) {
        // Only connecting fails over to the backup: once a request has been sent, a failure
        // ends the call, and it is never sent to the other host.
        const int e = c.open(s.env.endpoints, s.env.connectTimeout, s.env.tls);
        if (e != 0) {
            s.linkFailure = c.failure();
            return fail(e);
        }
        s.connectedTo = s.env.endpoints;
        s.connectedTls = s.env.tls;
    }
    const Deadline deadline =
        (flags & TPNOTIME) != 0 ? Deadline{} : Deadline{Clock::now() + s.env.blockTimeout};
    // From here on any failure leaves the connection in an unknown state: drop it.
    auto drop = [&](int e) {
        s.linkFailure = c.failure();
        if (s.linkFailure.empty() && fresh && !c.secure() && c.available() >= 2 &&
            (c.data()[0] == 0x15 || c.data()[0] == 0x16) && c.data()[1] == 0x03) {
            // A TLS record (an alert or a handshake) where a frame should be.
            s.linkFailure = "the monitor on this port expects TLS: this label needs TMAX_TLS_CA, "
                            "TMAX_TLS_CERT and TMAX_TLS_KEY";
        } else if (s.linkFailure.empty() && fresh && !c.secure() && c.available() == 0 &&
                   e == TPESYSTEM) {
            // A plain monitor answers every frame; one that hangs up on a new connection
            // without a word is most likely a secure one that could not read it.
            s.linkFailure =
                "the monitor closed the connection without answering: if it runs "
                "with TLS, this label needs TMAX_TLS_CA, TMAX_TLS_CERT and TMAX_TLS_KEY";
        }
        c.close();
        return fail(e);
    };
    if (const int e = c.sendAll(s.out, deadline); e != 0) {
        return drop(e);
    }
    if (s.out.capacity() > 64 * 1024) {
        std::string().swap(s.out);
    }
    const wire::Limits limits;
    if (const int e = c.receive(wire::kHeaderBytes, deadline); e != 0) {
        return drop(e);
    }
    wire::FrameHeader header;
    if (wire::decodeHeader(std::string_view(c.data(), wire::kHeaderBytes), limits, header) !=
            wire::DecodeError::None ||
        header.kind != wire::FrameKind::Reply || (header.callId != callId && header.callId != 0)) {
        return drop(TPESYSTEM);
    }
    if (const int e = c.receive(wire::kHeaderBytes + header.bodyLength, deadline); e != 0) {
        return drop(e);
    }
    wire::Reply& decoded = s.decoded;
    const std::string_view body(c.data() + wire::kHeaderBytes, header.bodyLength);
    if (wire::decodeReplyBody(body, limits, decoded) != wire::DecodeError::None) {
        return drop(TPESYSTEM);
    }
    c.consume(wire::kHeaderBytes + header.bodyLength);
    if (c.available() != 0 || header.callId == 0) {
        c.close(); // out of step, or the host refused the connection as a whole
    }
    if (decoded.status == wire::ReplyStatus::SystemError) {
        return fail(knownErrorNumber(decoded.error) ? decoded.error : TPESYSTEM);
    }
    const std::size_t used = decoded.fields.encodedSize();
    // The reply keeps at least the budget of the buffer it replaces, so that a caller that
    // empties and refills it (fbinit with fbget_fbsize) can put as much as before.
    const std::size_t budget =
        std::max<std::size_t>(used, previous != nullptr && previous->kind == BufferKind::Field
                                        ? static_cast<std::size_t>(previous->budget)
                                        : 0);
    Buffer* reply = newFieldBuffer(static_cast<long>(budget));
    std::swap(reply->fields, decoded.fields); // both keep their room for the next call
    if (*odata != nullptr) {
        releaseBuffer(*odata);
    }
    *odata = reply->handle();
    *olen = static_cast<long>(used);
    const wire::ReplyStatus status = decoded.status;
    decoded.fields.clear();
    return status == wire::ReplyStatus::Success ? 0 : fail(TPESVCFAIL);
}

} // namespace

void setError(int err) noexcept {
    state().err = err;
}

} // namespace moxe::tmax

using moxe::tmax::setError;
using moxe::tmax::state;

extern "C" {

int tmaxreadenv(const char* file, const char* label) {
    try {
        if (file == nullptr || label == nullptr || *file == '\0' || *label == '\0') {
            setError(TPEINVAL);
            return -1;
        }
        if (!moxe::platform::fileExists(file)) {
            setError(TPENOENT);
            return -1;
        }
        const moxe::platform::IniFile ini{std::string_view(file)};
        if (!ini.sectionExists(label)) {
            setError(TPENOENT);
            return -1;
        }
        moxe::tmax::Environment env;
        const std::string host = ini.readString(label, "TMAX_HOST_ADDR", "");
        const auto port = moxe::platform::parseInt32(ini.readString(label, "TMAX_HOST_PORT", ""));
        if (host.empty() || !port || *port < 1 || *port > 65535 ||
            !moxe::tmax::readBackup(ini, label, {host, *port}, env.endpoints)) {
            setError(TPEINVAL);
            return -1;
        }
        env.connectTimeout = moxe::tmax::readTimeout(ini, label, "TMAX_CONNECT_TIMEOUT",
                                                     moxe::tmax::kDefaultConnectTimeout);
        env.blockTimeout = moxe::tmax::readTimeout(ini, label, "TMAX_BLOCK_TIMEOUT",
                                                   moxe::tmax::kDefaultBlockTimeout);
        if (!moxe::tmax::readTls(ini, label, env.tls)) {
            setError(TPEINVAL);
            return -1;
        }
        env.loaded = true;
        auto& s = state();
        if (s.connection.isOpen() &&
            (s.connectedTo != env.endpoints || s.connectedTls != env.tls)) {
            s.connection.close();
        }
        s.env = std::move(env);
        return 0;
    } catch (const std::bad_alloc&) {
        setError(TPEOS);
    } catch (...) {
        setError(TPESYSTEM);
    }
    return -1;
}

int tpcall(const char* svc, char* idata, long ilen, char** odata, long* olen, long flags) {
    (void)ilen; // a FIELD buffer knows its own length
    try {
        return moxe::tmax::call(svc, idata, odata, olen, flags);
    } catch (const std::bad_alloc&) {
        state().connection.close();
        setError(TPEOS);
    } catch (...) {
        state().connection.close();
        setError(TPESYSTEM);
    }
    return -1;
}

int tpend(void) {
    try {
        state().connection.close();
    } catch (...) {
    }
    return 0;
}

int gettperrno(void) {
    try {
        return state().err;
    } catch (...) {
        return TPESYSTEM;
    }
}

const char* tplinkerror(void) {
    try {
        const auto& s = state();
        return s.linkFailure.empty() ? nullptr : s.linkFailure.c_str();
    } catch (...) {
        return nullptr;
    }
}

char* tpstrerror(int err) {
    const char* text = moxe::tmax::errorText(err);
    try {
        auto& s = state();
        if (err != 0 && err == s.err && !s.linkFailure.empty()) {
            s.errorText = std::string(text) + ": " + s.linkFailure;
            return s.errorText.data();
        }
    } catch (...) {
    }
    return const_cast<char*>(text);
}

} // extern "C"

namespace moxe::tmax {

const char* errorText(int err) noexcept {
    const char* text = "unknown error";
    switch (err) {
    case 0:
        text = "no error";
        break;
    case TPEABORT:
        text = "transaction aborted";
        break;
    case TPEBADDESC:
        text = "bad call descriptor";
        break;
    case TPEBLOCK:
        text = "the call would block";
        break;
    case TPEINVAL:
        text = "invalid argument";
        break;
    case TPELIMIT:
        text = "a limit was exceeded";
        break;
    case TPENOENT:
        text = "no such service, file or entry";
        break;
    case TPEOS:
        text = "operating system error";
        break;
    case TPEPERM:
        text = "permission denied";
        break;
    case TPEPROTO:
        text = "called in the wrong order: no environment was read";
        break;
    case TPESVCERR:
        text = "service error";
        break;
    case TPESVCFAIL:
        text = "the service failed";
        break;
    case TPESYSTEM:
        text = "system error: connection or protocol failure";
        break;
    case TPETIME:
        text = "timed out waiting for the monitor";
        break;
    case TPETRAN:
        text = "transaction error";
        break;
    case TPGOTSIG:
        text = "interrupted by a signal";
        break;
    case TPEITYPE:
        text = "input buffer type not accepted";
        break;
    case TPEOTYPE:
        text = "output buffer type not known";
        break;
    default:
        break;
    }
    return text;
}

} // namespace moxe::tmax
