#include "txclient/ttmax.h"

#include "platform/dialogs.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "text/bytes.h"
#include "tmax/tmax.h"
#include "txclient/messages.h"

#include <limits>

namespace moxe::txclient {
namespace {

constexpr char kHostKey[] = "TMAX_HOST_ADDR";
constexpr char kPortKey[] = "TMAX_HOST_PORT";
constexpr char kTimeoutKey[] = "TMAX_CONNECT_TIMEOUT";
constexpr char kBackupHostKey[] = "TMAX_BACKUP_ADDR";
constexpr char kBackupPortKey[] = "TMAX_BACKUP_PORT";
constexpr std::int32_t kDefaultTimeoutSeconds = 3;
constexpr long kStartBufferSize = 100;

// The field's kind follows its name: "INT" fields hold 32-bit integers, the others text.
bool isIntegerField(const std::string& field) {
    return field.starts_with("INT");
}

FBUF* fieldBuffer(TBuffer buffer) {
    return reinterpret_cast<FBUF*>(buffer);
}

// Seconds to milliseconds without overflowing 32 bits: a huge value in the file means "wait
// very long", never a negative or wrapped limit.
std::int32_t secondsToMillis(std::int32_t seconds) {
    constexpr std::int64_t max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int32_t>::min();
    std::int64_t ms = static_cast<std::int64_t>(seconds) * 1000;
    return static_cast<std::int32_t>(ms > max ? max : ms < min ? min : ms);
}

} // namespace

TTMAX::TTMAX(Component* owner) : Component(owner), tcp_(std::make_unique<TcpClient>()) {}

TTMAX::~TTMAX() {
    ini_.reset();
    if (tcp_->Connected())
        tcp_->Disconnect();
    tcp_.reset();
    // The call sequence frees its buffer at the close of every action; one still held here
    // would otherwise be lost for good.
    if (buffer_)
        tpfree(buffer_);
}

void TTMAX::SetActive(bool value) {
    if (value)
        Connect();
    else
        Disconnect();
}

void TTMAX::SetFileName(const std::string& path) {
    std::string accepted = platform::fileExists(path) ? path : std::string();
    fileName_ = accepted;
    if (fileName_.empty())
        return;
    ini_ = std::make_unique<platform::IniFile>(std::string_view(fileName_));
    sections_ = ini_->sections();
}

void TTMAX::SetServer(const std::string& label) {
    const std::string* match = nullptr;
    for (const std::string& section : sections_) {
        if (text::asciiUpper(section) == label) {
            match = &section;
            break;
        }
    }
    if (!match || !ini_) {
        platform::showErrorDialog(messages::serverNotFound(label, fileName_));
        return;
    }
    // Read by the section's own name: the first section of that name is the one matched.
    const std::string section = *match;
    server_ = label;
    host_ = ini_->readString(section, kHostKey, "");
    port_ = ini_->readInteger(section, kPortKey, -1);
    backupHost_ = ini_->readString(section, kBackupHostKey, "");
    backupPort_ = ini_->readInteger(section, kBackupPortKey, 0);
    if (backupHost_.empty() && backupPort_ != 0)
        backupHost_ = host_;
    if (!backupHost_.empty() && backupPort_ == 0)
        backupPort_ = port_;
    connectTimeout_ =
        secondsToMillis(ini_->readInteger(section, kTimeoutKey, kDefaultTimeoutSeconds));
}

void TTMAX::Connect() {
    if (server_.empty() || active_)
        return;
    if (tmaxreadenv(fileName_.c_str(), server_.c_str()) < 0)
        return;
    active_ = true;
    if (OnConnect)
        OnConnect(*this, server_, host_, port_);
}

void TTMAX::Disconnect() {
    if (!active_)
        return;
    if (OnDisconnect)
        OnDisconnect(*this, server_, host_, port_);
    tpend();
    active_ = false;
}

void TTMAX::Reconnect() {
    if (server_.empty() || fileName_.empty() || !platform::fileExists(fileName_))
        return;
    if (tmaxreadenv(fileName_.c_str(), server_.c_str()) < 0)
        return;
    SetFileName(std::string(fileName_));
    active_ = true;
    if (OnConnect)
        OnConnect(*this, server_, host_, port_);
}

bool TTMAX::CheckServer() {
    if (server_.empty() || host_.empty() || port_ == -1)
        return false;
    bool connected = false;
    try {
        tcp_->SetHost(host_);
        tcp_->SetPort(port_);
        tcp_->SetBackup(backupHost_, backupPort_);
        connected = tcp_->Connect(connectTimeout_);
    } catch (...) {
        // Whatever went wrong, the host is simply not reachable for us.
        connected = false;
    }
    tcp_->Disconnect();
    return connected;
}

bool TTMAX::AllocBuffer(std::int32_t size) {
    bufferSize_ = size;
    if (!buffer_) {
        buffer_ = tpalloc("FIELD", nullptr, size);
    } else {
        TBuffer resized = tprealloc(buffer_, size);
        if (!resized)
            tpfree(buffer_); // keeping a buffer of the wrong size would hide the failure
        buffer_ = resized;
    }
    if (!buffer_)
        return false;
    if (OnAllocBuffer)
        OnAllocBuffer(*this, buffer_, bufferSize_);
    return true;
}

void TTMAX::ResetBuffer() {
    if (buffer_) {
        long size = fbget_fbsize(fieldBuffer(buffer_));
        // The held buffer is live and keeps its own size: emptying it cannot be refused.
        (void)fbinit(fieldBuffer(buffer_), static_cast<FLDLEN>(size));
    }
    tpend();
}

bool TTMAX::CheckStart() {
    TBuffer start = tpalloc("TPSTART", nullptr, kStartBufferSize);
    if (!start)
        return false;
    tpfree(start);
    return true;
}

std::int32_t TTMAX::PutString(const std::string& field, const std::string& value) {
    if (!buffer_)
        return -1;
    // The library takes NUL-terminated text: a value with a NUL inside would arrive cut short.
    // An integer field would read the text's first four bytes as its value.
    if (value.find('\0') != std::string::npos || isIntegerField(field))
        return -2;
    return fbput(fieldBuffer(buffer_), Fldid(field.c_str()), value.c_str(), 0) < 0 ? -2 : 0;
}

std::int32_t TTMAX::PutInteger(const std::string& field, std::int32_t value) {
    if (!buffer_)
        return -1;
    // A text field would read the integer's bytes as text up to a NUL that may not be there.
    if (!isIntegerField(field))
        return -2;
    return fbput(fieldBuffer(buffer_), Fldid(field.c_str()), reinterpret_cast<const char*>(&value),
                 0) < 0
               ? -2
               : 0;
}

bool TTMAX::Call(const std::string& service) {
    if (OnBeforCall)
        OnBeforCall(*this, server_, service);
    std::string message;
    linkFailure_.clear();
    replyLength_ = 0;
    long replyLength = 0;
    int rc = tpcall(service.c_str(), buffer_, 0, &buffer_, &replyLength, TPNOTRAN);
    replyLength_ = static_cast<std::int32_t>(replyLength);
    if (rc < 0) {
        if (const char* link = tplinkerror())
            linkFailure_ = link;
        const char* libraryText = tpstrerror(gettperrno());
        message = libraryText ? libraryText : "";
        if (text::trim(message).empty())
            message = messages::callFailed(server_);
    }
    lastMessage_ = message;
    if (OnAfterCall)
        OnAfterCall(*this, server_, service, lastMessage_);
    return rc >= 0;
}

std::string TTMAX::GetString(const std::string& field, std::int32_t occurrence) const {
    if (!buffer_)
        return {};
    const char* value = fbgetvals(fieldBuffer(buffer_), Fldid(field.c_str()), occurrence);
    return value ? text::trimmed(value) : std::string();
}

std::int32_t TTMAX::GetInteger(const std::string& field, std::int32_t occurrence) const {
    if (!buffer_)
        return 0;
    return platform::parseInt32(GetString(field, occurrence)).value_or(0);
}

void TTMAX::FreeBuffer() {
    if (OnFreeBuffer)
        OnFreeBuffer(*this, buffer_, bufferSize_);
    if (buffer_) {
        tpfree(buffer_);
        buffer_ = nullptr;
    }
}

void TTMAX::EndSession() {
    tpend();
}

} // namespace moxe::txclient
