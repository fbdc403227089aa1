#pragma once
// The three services as moxe-stat calls them: each runs the standard call sequence on a
// TTMAX component of its own, exactly as the windows do, and hands back plain data. Texts
// are CP949 as the services send them. Each call is made for `as`, or for the process's
// operator identity when it is null.
#include "txclient/operator_identity.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace moxe::stat {

// How a call ended, as far as the exit code cares.
enum class CallStatus {
    ok,
    unreachable,   // no environment, no label, or the monitor's host did not answer (exit 3)
    refused,       // the request could not be built: a put was refused (exit 1)
    serviceFailed, // the service answered with a failure; `reason` holds its INF012 (exit 1)
    clientFailed,  // no buffer or no start buffer on this side (exit 1)
};

struct CallResult {
    CallStatus status = CallStatus::ok;
    std::string reason; // CP949; the service's error text for serviceFailed
};

// MOXET100P "S01". Codes as the picker sends them: kind "0" start / "1" end date, dates
// YYYYMMDD (empty: open), state "*", "Y" or "N".
struct SurveySearch {
    std::string kind = "0";
    std::string from;
    std::string to;
    std::string state = "*";
};

struct SurveyRow {
    std::string workDate;
    std::int32_t workSeq = 0;
    std::string dateBasisCode;
    std::string dateBasisName;
    std::string startDate;
    std::string endDate;
    std::string progress;
    std::string topic;
};

CallResult searchSurveys(const SurveySearch& search, std::vector<SurveyRow>& rows,
                         const txclient::OperatorIdentity* as = nullptr);

// MOXET110P "S02": the stored criteria of one survey, as the reply gives them.
struct Criteria {
    std::string workDate;
    std::string workSeq;
    std::string topic;
    std::string target; // 1-based position in Z074
    std::string ageFrom, ageTo, region, carrier, lostPhone;
    std::string handsetReleased, giftGiven; // "Y" or another value (No)
    std::string dateBasis;                  // "1" or "2"
    std::string startDate, endDate;         // YYYYMMDD
};

CallResult loadCriteria(const std::string& workDate, std::int32_t workSeq, Criteria& criteria,
                        const txclient::OperatorIdentity* as = nullptr);

// MOXET250Q "S01": the statistics grid exactly as the window fills it: the header row, then
// one row per reply line (label INT101 + "." + STR102, the last line STR102 alone; counts
// with thousands commas), 11 columns each; and the reply's query text. Beside the texts, each
// reply line's question number (INT101; 0 on the total line) and its ten counts as numbers
// (INT103..INT112: 10대 .. 90대, 합계).
struct Statistics {
    std::vector<std::vector<std::string>> grid;
    std::string query;
    std::vector<std::int32_t> questions;
    std::vector<std::array<std::int32_t, 10>> counts;
};

CallResult inquire(const std::string& workDate, std::int32_t workSeq, Statistics& statistics,
                   const txclient::OperatorIdentity* as = nullptr);

// MOXEA010P "L01": an operator's login. `userId` is CP949, `password` the bytes as typed. On
// success `who` holds the operator's ID, name and organisation as the host knows them; a wrong
// user or password is serviceFailed with the host's text (the same for both).
CallResult login(const std::string& userId, const std::string& password,
                 txclient::OperatorIdentity& who);

// The reply's INF012 for an unknown survey, "해당 설문이 없습니다." (CP949).
const std::string& noSurveyText();

} // namespace moxe::stat
