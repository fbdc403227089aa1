#pragma once
// The statistics as a real spreadsheet (Office Open XML, .xlsx): what the window's
// "XLSX로 저장", moxe-stat inquiry --xlsx and the browser's download write.
//   sheet "통계": the title, the criteria, the table with the counts as numbers (thousands
//                 format), the total row set apart, the header row and the label column frozen;
//   sheet "비율": the row shares and the column shares as numbers in percent format, a share
//                 without respondents as "-".
// Column widths fit the longest text of each column (a Hangul syllable two digits wide).
#include "shared/statistics_grid.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace moxe::shared {

// Everything the file shows; texts are CP949.
struct StatisticsWorkbook {
    std::string title;
    // (name, value) pairs in the order shown, e.g. ("설문주제", topic), ("지역구분", "서울").
    std::vector<std::pair<std::string, std::string>> criteria;
    // The grid's data rows without the header; the last one is the total row. Count cells as
    // the grid shows them ("1,234"; an empty cell is 0).
    std::vector<StatisticsRow> rows;
};

// Writes the workbook to `path`, created or replaced whole: the file appears under its name
// only once it is complete, so a failed write leaves any earlier file as it was. Raises
// CountFormatError (statistics_shares.h) for a count cell that is no count, and
// platform::IoError when the file cannot be written.
void WriteStatisticsXlsx(const std::filesystem::path& path, const StatisticsWorkbook& book);

// The same file's bytes, for a server that sends it (written through a temporary file of the
// system's temporary folder, removed again). Raises as WriteStatisticsXlsx.
std::string StatisticsXlsxBytes(const StatisticsWorkbook& book);

} // namespace moxe::shared
