/*
 * Each helper builds one ready-to-show sentence for a refused import row, a file-level problem or
 * a database failure, filling in the column name, the offending value and the limits the caller
 * passes. The constants cover the refusals that carry no values. dbFailure maps a DbFailure to a
 * sentence and appends the same closing clause to every case. Nothing here touches the database;
 * the texts only read their arguments.
 */
#pragma once
// The store's fixed texts for the operator (refused import rows, database failures), in one
// place. UTF-8: they go to the operator's terminal, never onto the wire.
#include "store/db.h"

#include <string>
#include <string_view>

namespace moxe::store::msg {

// Wraps the value in single quotes exactly as given, with no escaping, so an empty value still
// shows up as '' in the message.
inline std::string q(std::string_view v) {
    return "'" + std::string(v) + "'";
}

// want is the column count the file's header calls for and got is what the row had; for example,
// want 4 and got 3 yield a sentence with 4 first and 3 second.
inline std::string columnCount(std::size_t want, std::size_t got) {
    return "열이 " + std::to_string(want) + "개여야 하는데 " + std::to_string(got) + "개입니다";
}
inline std::string badHeader(std::string_view want) {
    return "헤더가 올바르지 않습니다 (기대한 헤더: " + std::string(want) + ")";
}
inline std::string empty(std::string_view col) {
    return std::string(col) + ": 값이 없습니다";
}
// Both bounds are printed as given, followed by the refused text quoted with q, so the operator
// sees the range and the value side by side.
inline std::string notInRange(std::string_view col, std::string_view v, long long lo,
                              long long hi) {
    return std::string(col) + ": " + std::to_string(lo) + "부터 " + std::to_string(hi) +
           "까지의 정수여야 합니다 (" + q(v) + ")";
}
inline std::string badDate(std::string_view col, std::string_view v) {
    return std::string(col) + ": 올바른 날짜(yyyymmdd)가 아닙니다 (" + q(v) + ")";
}
inline std::string badYesNo(std::string_view col, std::string_view v) {
    return std::string(col) + ": Y 또는 N이어야 합니다 (" + q(v) + ")";
}
inline std::string badDateBasis(std::string_view v) {
    return "date_basis: 1 또는 2여야 합니다 (" + q(v) + ")";
}
inline std::string badCode(std::string_view col, std::string_view v) {
    // The text names the accepted forms of a code, so a refused value is shown next to what would
    // have been taken.
    return std::string(col) + ": 코드가 올바르지 않습니다 (숫자 1~10자리 또는 전체를 뜻하는 *, " +
           q(v) + ")";
}
inline std::string ageOrder(std::string_view from, std::string_view to) {
    return "age_from(" + std::string(from) + ")이 age_to(" + std::string(to) + ")보다 큽니다";
}
inline std::string periodOrder(std::string_view start, std::string_view end) {
    return "start_date(" + std::string(start) + ")가 end_date(" + std::string(end) +
           ")보다 늦습니다";
}
// max is a byte count measured in CP949, not in UTF-8, so the limit in the message matches the
// check on the encoded value.
inline std::string tooLong(std::string_view col, std::size_t max) {
    return std::string(col) + ": 너무 깁니다 (CP949로 " + std::to_string(max) + "바이트까지)";
}
inline std::string notCp949(std::string_view col) {
    return std::string(col) + ": CP949로 나타낼 수 없는 문자가 있습니다";
}
inline std::string controlChar(std::string_view col) {
    return std::string(col) + ": 제어 문자(줄바꿈, 탭 등)가 있습니다";
}
inline const char* const kNotUtf8 = "UTF-8이 아닌 바이트가 있습니다";
inline const char* const kBadQuotes = "따옴표가 올바르지 않습니다 (RFC 4180)";
inline const char* const kOpenQuote = "따옴표가 닫히지 않은 채 파일이 끝납니다";
// Besides the byte limit, the text tells the operator that the rest of this file went unread.
inline std::string rowTooLong(std::size_t max) {
    return "행이 너무 깁니다 (" + std::to_string(max) +
           "바이트 초과); 이 파일의 나머지는 "
           "읽지 않았습니다";
}
inline std::string readError(std::string_view why) {
    return "파일을 읽을 수 없습니다: " + std::string(why);
}
inline std::string duplicate(std::string_view key) {
    return "키가 중복됩니다: " + std::string(key);
}
inline std::string surveyExists(std::string_view key) {
    return "이미 있는 설문입니다: " + std::string(key) + " (바꾸려면 --replace)";
}
inline std::string noSurvey(std::string_view key) {
    return "설문이 없습니다: " + std::string(key);
}
inline std::string noQuestion(std::string_view key, long long question) {
    return "문항이 없습니다: " + std::string(key) + " 문항 " + std::to_string(question);
}
inline std::string noAnswer(std::string_view key, long long question, long long answer) {
    return "답변이 없습니다: " + std::string(key) + " 문항 " + std::to_string(question) + " 답변 " +
           std::to_string(answer);
}
inline std::string noRespondent(std::string_view key, std::string_view id) {
    return "응답자가 없습니다: " + std::string(key) + " 응답자 " + q(id);
}
inline const char* const kUnknownFile =
    "알 수 없는 파일입니다 (operators, surveys, questions, answers, respondents, "
    "responses.csv만 가져옵니다)";
inline const char* const kNothingToImport = "가져올 CSV 파일이 없습니다";
// other is the name of the file that clashes with the one being reported, so both names reach the
// operator.
inline std::string sameNameTwice(std::string_view other) {
    return "대소문자만 다른 같은 이름의 파일이 있습니다 (" + std::string(other) +
           "); 어느 쪽을 가져올지 알 수 없습니다";
}

// A database failure in the operator's words, with what it left behind: every change of ours
// runs in one transaction, so a failure leaves the database as it was.
inline std::string dbFailure(DbFailure failure) {
    // This default stays for DbFailure::other and for any value the switch does not list.
    const char* what = "데이터베이스 오류가 발생했습니다.";
    switch (failure) {
    case DbFailure::notFound:
        what = "데이터베이스 파일이 없습니다 (moxe-admin init으로 만듭니다).";
        break;
    case DbFailure::cannotOpen:
        what = "데이터베이스 파일을 열 수 없습니다.";
        break;
    case DbFailure::noSchema:
        what = "설문 데이터베이스가 아닙니다 (moxe-admin init으로 스키마를 만듭니다).";
        break;
    case DbFailure::schemaVersion:
        what = "데이터베이스의 스키마 버전이 이 프로그램과 맞지 않습니다.";
        break;
    case DbFailure::full:
        what = "데이터베이스 또는 디스크가 가득 찼습니다.";
        break;
    case DbFailure::busy:
        what = "다른 작업이 데이터베이스를 쓰고 있어 기다리다 그만두었습니다.";
        break;
    case DbFailure::readOnly:
        what = "데이터베이스에 쓸 수 없습니다 (읽기 전용).";
        break;
    case DbFailure::corrupt:
        what = "데이터베이스 파일이 손상되었거나 데이터베이스 파일이 아닙니다.";
        break;
    case DbFailure::io:
        what = "디스크에서 데이터베이스를 읽거나 쓰지 못했습니다.";
        break;
    case DbFailure::connection:
        what = "데이터베이스 서버에 연결할 수 없거나 연결이 끊어졌습니다.";
        break;
    case DbFailure::other:
        break;
    }
    // Every case gets the same closing clause, so each message also says what state the database
    // was left in.
    return std::string(what) + " 데이터베이스는 바뀌지 않았습니다.";
}

} // namespace moxe::store::msg
