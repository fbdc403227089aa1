#pragma once
// The fixed texts of moxe-web's answers, UTF-8 (they go into JSON).
#include <string>

namespace moxe::web::texts {

const std::string& badWorkDate();   // the survey key's work date is no calendar date
const std::string& badSerial();     // the serial is no whole number 0..2147483647
const std::string& badDateKind();   // by= other than start or end
const std::string& badSearchDate(); // from= / to= no calendar date
const std::string& badState();      // state= other than all, Y, N
const std::string& badLoginBody();  // not {"user": text, "password": text}
const std::string& loginRefused();  // a wrong user or password, one text for both
const std::string& loginThrottled();
const std::string& loginRequired();
const std::string& badOrigin();
const std::string& notJson();
const std::string& tooLarge();
const std::string& noSuchPath();
const std::string& wrongMethod();
const std::string& badRequest();
const std::string& internalError();
const std::string& noSurvey(); // "해당 설문이 없습니다."

} // namespace moxe::web::texts
