/*
 * The host's failure texts, each converted to CP949 once on first use and kept in a function-local
 * static. Every call then returns a reference to the same string, so callers pay no repeated
 * conversion and the reference stays valid for the life of the program.
 */
#include "monitor/messages.h"

#include "text/cp949.h"

namespace moxe::monitor::messages {

const std::string& badHeader() {
    static const std::string t = text::cp949("요청 헤더가 올바르지 않습니다.");
    return t;
}

const std::string& wrongProgram() {
    static const std::string t = text::cp949("요청한 프로그램 ID가 서비스와 다릅니다.");
    return t;
}

const std::string& unknownFunction() {
    static const std::string t = text::cp949("지원하지 않는 기능 코드입니다.");
    return t;
}

const std::string& unknownOperator() {
    static const std::string t = text::cp949("등록되지 않은 사용자입니다.");
    return t;
}

const std::string& serviceError() {
    static const std::string t = text::cp949("서비스 처리 중 오류가 발생하였습니다.");
    return t;
}

const std::string& replyTooLarge() {
    static const std::string t = text::cp949("응답 자료가 너무 커서 보낼 수 없습니다.");
    return t;
}

} // namespace moxe::monitor::messages
