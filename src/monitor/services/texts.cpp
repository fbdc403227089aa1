/*
 * Supplies the survey services' fixed texts in CP949. Each one is converted from its UTF-8 literal
 * once, on first call, into a function-local static, and every later call returns a reference to
 * that same string. Only missingField builds a new string per call. Local statics are initialised
 * thread-safely in C++, so worker threads may call these at the same time.
 */
#include "monitor/services/texts.h"

#include "text/cp949.h"

namespace moxe::monitor::services::texts {

// The field name and label are joined as given, without conversion; only the tail is converted,
// once. For example, field "X" with label L gives "X(" + L + tail.
std::string missingField(std::string_view field, const std::string& label) {
    static const std::string tail = text::cp949(") 값이 없거나 형식이 맞지 않습니다.");
    return std::string(field) + "(" + label + tail;
}

// Defines one function per fixed text, each with its own cached conversion; the macro is undefined
// right after the list.
#define MOXE_FIXED_TEXT(fn, utf8)                                                                  \
    const std::string& fn() {                                                                      \
        static const std::string t = text::cp949(utf8);                                            \
        return t;                                                                                  \
    }
MOXE_FIXED_TEXT(dateKindLabel, "일자구분")
MOXE_FIXED_TEXT(fromLabel, "시작일자")
MOXE_FIXED_TEXT(toLabel, "종료일자")
MOXE_FIXED_TEXT(progressLabel, "진행상태")
MOXE_FIXED_TEXT(workDateLabel, "작업일자")
MOXE_FIXED_TEXT(workSeqLabel, "작업일련번호")
MOXE_FIXED_TEXT(userIdLabel, "사용자ID")
MOXE_FIXED_TEXT(passwordLabel, "비밀번호")
MOXE_FIXED_TEXT(loginRefused, "사용자 ID 또는 비밀번호가 맞지 않습니다.")
MOXE_FIXED_TEXT(loginBusy, "로그인 요청이 많습니다. 잠시 후 다시 하십시오.")
#undef MOXE_FIXED_TEXT

const std::string& badDateKind() {
    static const std::string t =
        text::cp949("일자구분이 올바르지 않습니다. (0: 설문시작일, 1: 설문종료일)");
    return t;
}

const std::string& badDate() {
    static const std::string t = text::cp949("조회 일자는 yyyymmdd 형식의 8자리 숫자여야 합니다.");
    return t;
}

const std::string& badProgress() {
    static const std::string t =
        text::cp949("진행상태가 올바르지 않습니다. (Y: 진행중, N: 설문완료, *: 전체)");
    return t;
}

const std::string& noSurvey() {
    static const std::string t = text::cp949("해당 설문이 없습니다.");
    return t;
}

const std::string& countTooLarge() {
    static const std::string t = text::cp949("집계 값이 너무 커서 보낼 수 없습니다.");
    return t;
}

const std::string& inProgress() {
    static const std::string t = text::cp949("진행중");
    return t;
}

const std::string& finished() {
    static const std::string t = text::cp949("설문완료");
    return t;
}

// Codes "1" and "2" have names; any other code, the empty one included, gets an empty string
// rather than a failure.
const std::string& dateBasisName(std::string_view code) {
    static const std::string current = text::cp949("현재일자기준");
    static const std::string received = text::cp949("입고일자기준");
    static const std::string none;
    if (code == "1")
        return current;
    if (code == "2")
        return received;
    return none;
}

const std::string& total() {
    static const std::string t = text::cp949("합계");
    return t;
}

} // namespace moxe::monitor::services::texts
