#pragma once
// TTMAX: the transaction client component that each window (and each command-line session)
// owns. It reads one label's connection settings from the monitor's environment file, checks
// over TCP that the monitor's host answers, holds one field buffer as the request, calls a
// service synchronously and reads the fields of the reply.
//
// It reports through results, LastMessage() and its six events, never by throwing; the only
// message it shows itself is the error box for a label the environment file does not have.
// A handler attached to an event may throw; that passes to the caller. Texts are CP949.
// One thread only: the client library keeps its session per thread.
#include "txclient/component.h"
#include "txclient/tcp_client.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace moxe::platform {
class IniFile;
}

namespace moxe::txclient {

class TTMAX;

// The field buffer: a typed buffer handle of the client library, nullptr for none.
using TBuffer = char*;

using TConnectEvent = std::function<void(TTMAX& Sender, const std::string& AServer,
                                         const std::string& AHost, std::int32_t APort)>;
using TDisconnectEvent = std::function<void(TTMAX& Sender, const std::string& AServer,
                                            const std::string& AHost, std::int32_t APort)>;
using TBeforCallEvent =
    std::function<void(TTMAX& Sender, const std::string& AServer, const std::string& AService)>;
using TAfterCallEvent = std::function<void(TTMAX& Sender, const std::string& AServer,
                                           const std::string& AService, const std::string& Msg)>;
using TFreeBufferEvent = std::function<void(TTMAX& Sender, TBuffer ABuffer, std::int32_t ASize)>;
using TAllocBufferEvent = std::function<void(TTMAX& Sender, TBuffer ABuffer, std::int32_t ASize)>;

class TTMAX : public Component {
public:
    explicit TTMAX(Component* owner = nullptr);
    // Frees a buffer still held (only an action that was cut short leaves one); ends no
    // session.
    ~TTMAX() override;

    // --- published properties ---

    // True once the library has read the environment for Server (Connect, Reconnect).
    bool Active() const { return active_; }
    // true runs Connect, false runs Disconnect.
    void SetActive(bool value);

    // The environment file, a Windows path; empty when the last assignment named no existing
    // file.
    const std::string& FileName() const { return fileName_; }
    // Accepts `path` when a file exists there and reads its section names (file order);
    // otherwise FileName becomes empty and the previous reader and section list stay.
    void SetFileName(const std::string& path);

    // The environment label in force.
    const std::string& Server() const { return server_; }
    // Looks `label` up among the section names, each upper-cased (a..z only) and compared
    // byte for byte with the label as given. Found: Server, Host, Port and the connect
    // timeout come from that section. Not found: the "TMAX Server not found." error box, and
    // every setting stays as it was.
    void SetServer(const std::string& label);

    const std::string& Host() const { return host_; }
    // TMAX_HOST_PORT of the label; -1 when the key is missing; 0 before any label.
    std::int32_t Port() const { return port_; }
    // The label's backup host (TMAX_BACKUP_ADDR, else the host when only TMAX_BACKUP_PORT is
    // given) and port (TMAX_BACKUP_PORT, else Port); empty and 0 when the label names none.
    const std::string& BackupHost() const { return backupHost_; }
    std::int32_t BackupPort() const { return backupPort_; }

    // --- further state, read only ---

    // TMAX_CONNECT_TIMEOUT of the label in milliseconds (3000 without the key); 0 before any
    // label.
    std::int32_t ConnectTimeout() const { return connectTimeout_; }
    TBuffer Buffer() const { return buffer_; }
    // The size last asked of AllocBuffer; kept after FreeBuffer.
    std::int32_t BufferSize() const { return bufferSize_; }
    std::int32_t ReplyLength() const { return replyLength_; }
    const std::vector<std::string>& Sections() const { return sections_; }
    // Empty after a successful Call, the error text after a failed one.
    const std::string& LastMessage() const { return lastMessage_; }
    // After a failed Call: why the secure link to the monitor could not be made or was
    // refused (a sentence of the library), empty when the call failed for another reason.
    const std::string& LinkFailure() const { return linkFailure_; }

    // --- operations ---

    // Nothing when Server is empty or Active is already true. Otherwise has the library read
    // the environment of Server from FileName: Active and OnConnect on success, nothing more
    // on failure.
    void Connect();
    // Nothing when Active is false. Otherwise OnDisconnect, the session ends, Active false.
    void Disconnect();
    // Like Connect, but ignores Active, needs an existing FileName, and re-reads the section
    // list on success.
    void Reconnect();
    // True when the label's host, or else its backup, accepts a TCP connection within the
    // connect timeout (the one budget for both, as the library's calls have it). False
    // without any network activity when Server or Host is empty or Port is -1. Sends nothing.
    [[nodiscard]] bool CheckServer();
    // Allocates a field buffer of `size` bytes, or resizes the one held. True when a buffer
    // is held afterwards (then OnAllocBuffer). A failed resize releases the old buffer.
    bool AllocBuffer(std::int32_t size);
    bool HasBuffer() const { return buffer_ != nullptr; }
    // Empties the held buffer (its size unchanged), then ends any session, buffer or not.
    void ResetBuffer();
    // True when the library can give a "TPSTART" buffer; it is freed at once.
    [[nodiscard]] bool CheckStart();
    // Adds the next occurrence of `field`: 0 done, -1 no buffer, -2 refused (bad field name,
    // a value that does not fit the buffer, text with a NUL byte inside, or a value of the
    // other kind: an integer for a text field, text for an "INT" field).
    [[nodiscard]] std::int32_t PutString(const std::string& field, const std::string& value);
    [[nodiscard]] std::int32_t PutInteger(const std::string& field, std::int32_t value);
    // Calls `service` with the held buffer (also when none is held) and takes the reply
    // buffer in its place. True when the service answered. OnBeforCall first, OnAfterCall
    // last with LastMessage.
    [[nodiscard]] bool Call(const std::string& service);
    // Occurrence `occurrence` (from 0) of `field`, trimmed of blanks and control characters;
    // empty when no buffer is held or the occurrence is absent.
    std::string GetString(const std::string& field, std::int32_t occurrence) const;
    // The same text as a 32-bit integer; 0 when no buffer is held or the text is no integer.
    std::int32_t GetInteger(const std::string& field, std::int32_t occurrence) const;
    // OnFreeBuffer (also without a buffer), then releases the buffer. BufferSize stays.
    void FreeBuffer();
    // Ends any session with the monitor.
    void EndSession();

    // --- events (optional; none attached by the program) ---
    TConnectEvent OnConnect;
    TDisconnectEvent OnDisconnect;
    TBeforCallEvent OnBeforCall;
    TAfterCallEvent OnAfterCall;
    TFreeBufferEvent OnFreeBuffer;
    TAllocBufferEvent OnAllocBuffer;

private:
    // State in the component's declared order.
    std::string fileName_;
    std::unique_ptr<platform::IniFile> ini_;
    bool active_ = false;
    std::string server_;
    std::string host_;
    std::int32_t port_ = 0;
    std::string backupHost_;
    std::int32_t backupPort_ = 0;
    std::int32_t connectTimeout_ = 0;
    TBuffer buffer_ = nullptr;
    std::int32_t bufferSize_ = 0;
    std::int32_t replyLength_ = 0;
    std::vector<std::string> sections_;
    std::string lastMessage_;
    std::string linkFailure_;
    std::unique_ptr<TcpClient> tcp_;
};

} // namespace moxe::txclient
