/*
 * Builds the client's fixed texts. The Korean ones are converted to CP949 only once, on first use,
 * and kept in function-local statics, so the references returned stay valid for the life of the
 * program.
 */
#include "txclient/messages.h"

#include "text/cp949.h"

namespace moxe::txclient::messages {

std::string serverNotFound(std::string_view label, std::string_view fileName) {
    // Two bare carriage returns, no line feed: the box breaks the line on them.
    std::string s = "[";
    // The label and file name go in unchanged. For example, label "A" with file "env" gives "[A]
    // TMAX Server not found.\r\r(env)".
    s += label;
    s += "] TMAX Server not found.\r\r(";
    s += fileName;
    s += ")";
    return s;
}

std::string callFailed(std::string_view server) {
    std::string s = "TMAX Call fail. [";
    s += server;
    s += "]";
    return s;
}

std::string serverUnreachable(std::string_view server) {
    // The converted tail is kept once and appended after the server text, so "SRV" gives "[SRV"
    // followed by that tail.
    static const std::string tail = text::cp949("] TMAX Server를 찾을수 없습니다.");
    std::string s = "[";
    s += server;
    s += tail;
    return s;
}

const std::string& notConnected() {
    static const std::string s = text::cp949("TMAX 서버에 연결되어 있지 않습니다.");
    return s;
}

const std::string& allocFailed() {
    static const std::string s = text::cp949("TMAX 메모리 할당에 실패 하였습니다.");
    return s;
}

const std::string& startFailed() {
    static const std::string s = text::cp949("TMAX 시작에 실패 하였습니다.");
    return s;
}

} // namespace moxe::txclient::messages
