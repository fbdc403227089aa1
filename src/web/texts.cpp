/*
 * Defines each fixed answer text as an accessor. It returns a reference to a function-local static
 * string, so the string is built once on first call and stays valid for the whole program; callers
 * may keep the reference.
 */
#include "web/texts.h"

namespace moxe::web::texts {

// Function-local statics are initialized once even when the first calls come from several server
// threads at the same time.
#define MOXE_WEB_TEXT(fn, utf8)                                                                    \
    const std::string& fn() {                                                                      \
        static const std::string t = utf8;                                                         \
        return t;                                                                                  \
    }
// The literals are UTF-8 and go into JSON as they are; the escaped quotes in badLoginBody are the
// only characters that need escaping.
MOXE_WEB_TEXT(badWorkDate, "작업일자는 실제 날짜의 8자리 숫자(YYYYMMDD)여야 합니다.")
MOXE_WEB_TEXT(badSerial, "작업일련번호는 0부터 2147483647까지의 숫자여야 합니다.")
MOXE_WEB_TEXT(badDateKind, "일자 기준(by)은 start 또는 end여야 합니다.")
MOXE_WEB_TEXT(badSearchDate, "조회 일자(from, to)는 실제 날짜의 8자리 숫자(YYYYMMDD)여야 합니다.")
MOXE_WEB_TEXT(badState, "진행상태(state)는 all, Y 또는 N이어야 합니다.")
MOXE_WEB_TEXT(badLoginBody,
              "로그인 요청은 {\"user\": 사용자 ID, \"password\": 비밀번호} 형식이어야 합니다.")
MOXE_WEB_TEXT(loginRefused, "사용자 ID 또는 비밀번호가 맞지 않습니다.")
MOXE_WEB_TEXT(loginThrottled, "로그인 실패가 많습니다. 잠시 후 다시 하십시오.")
MOXE_WEB_TEXT(loginRequired, "로그인이 필요합니다.")
MOXE_WEB_TEXT(badOrigin, "다른 사이트에서 온 요청은 받지 않습니다.")
MOXE_WEB_TEXT(notJson, "요청 본문은 JSON(application/json)이어야 합니다.")
MOXE_WEB_TEXT(tooLarge, "요청이 너무 큽니다.")
MOXE_WEB_TEXT(noSuchPath, "없는 주소입니다.")
MOXE_WEB_TEXT(wrongMethod, "이 주소에는 쓸 수 없는 요청 방식입니다.")
MOXE_WEB_TEXT(badRequest, "요청 형식이 올바르지 않습니다.")
MOXE_WEB_TEXT(internalError, "서버 처리 중 오류가 발생하였습니다.")
MOXE_WEB_TEXT(noSurvey, "해당 설문이 없습니다.")
#undef MOXE_WEB_TEXT

} // namespace moxe::web::texts
