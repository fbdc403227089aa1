#pragma once
// The fixed texts of moxe-stat, all in one place, as CP949 bytes (converted to UTF-8 only
// when written to a terminal, a CSV or a JSON document).
#include <array>
#include <string>

namespace moxe::stat {

struct StatTexts {
    // The export title: the window's application title, so the SYLK file matches its bytes.
    std::string exportTitle;
    // The statistics grid's header row: column 0 empty, "10대" .. "90대", "합계".

    // Survey list.
    std::string seq, workDate, workSeq, dateBasis, startDate, endDate, progress, topic;
    std::string byStart, byEnd, all, inProgress, finished;
    std::string surveysFound; // "건이 조회 되었습니다." after the count

    // Criteria.
    std::string target, ageBand, region, carrier, lostPhone, released, gift, period;
    std::string yes, no, unknownCode;
    std::array<std::string, 2> dateBasisNames; // "현재일자기준", "입고일자기준"

    // Inquiry and messages.
    std::string inquiryDone;    // "조회 되었습니다."
    std::string serviceError;   // "서비스호출 오류"
    std::string requestRefused; // a put was refused
    std::string unreachableHint;
    std::string codeTableWarning;
    std::string sylkWritten;
    std::string xlsxWritten;
    std::string noQuery;
    std::string notDate; // after the quoted argument
    std::string outputFailed;
    std::string emptyFileName;
};

const StatTexts& texts();

} // namespace moxe::stat
