#pragma once
// The fixed texts of the topic picker, all in one place, as CP949 bytes.
#include <array>
#include <string>

namespace moxe::picker {

struct PickerTexts {
    std::string caption; // the window's caption
    std::string btnAdd, btnUpdate, btnDelete, btnInquiry, btnLink, btnPrint, btnExcel, btnClose;
    std::string programName;
    std::string dateLabel, tilde, progressLabel;
    std::array<std::string, 2> dateKinds;     // cmb_dt_gbn: start date, end date
    std::array<std::string, 3> progressItems; // cmb_prog_sts: label to byte 40, code at 41
    std::array<std::string, 9> gridHeader;
    std::string message;
    std::string foundSuffix; // after " " + n: "n items were found"
};

const PickerTexts& texts();

} // namespace moxe::picker
