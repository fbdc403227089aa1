#pragma once
// The survey services' fixed texts (CP949), kept in one place.
#include <string>
#include <string_view>

namespace moxe::monitor::services::texts {

// "<field>(<label>) 값이 없거나 형식이 맞지 않습니다." for a missing or mistyped body field;
// `label` is one of the labels below.
std::string missingField(std::string_view field, const std::string& label);
const std::string& dateKindLabel(); // "일자구분"
const std::string& fromLabel();     // "시작일자"
const std::string& toLabel();       // "종료일자"
const std::string& progressLabel(); // "진행상태"
const std::string& workDateLabel(); // "작업일자"
const std::string& workSeqLabel();  // "작업일련번호"

const std::string& badDateKind();
const std::string& badDate();
const std::string& badProgress();
const std::string& noSurvey();
const std::string& countTooLarge();
const std::string& inProgress();                         // "진행중"
const std::string& finished();                           // "설문완료"
const std::string& dateBasisName(std::string_view code); // "현재일자기준", "입고일자기준"
const std::string& total();                              // "합계"
const std::string& userIdLabel();                        // "사용자ID"
const std::string& passwordLabel();                      // "비밀번호"
const std::string& loginRefused(); // a wrong user or password, one text for both
const std::string& loginBusy();    // too many logins at once

} // namespace moxe::monitor::services::texts
