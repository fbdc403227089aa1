/*
 * Builds the statistics grid's rows from a reply. The header row is made once and shared by every
 * call. Each data row is a label plus ten count texts, read through the caller's field reader and
 * given thousands commas.
 */
#include "shared/statistics_grid.h"

#include "shared/formatting.h"
#include "text/cp949.h"

namespace moxe::shared {

const StatisticsRow& StatisticsHeader() {
    using text::cp949;
    static const StatisticsRow header = {"",
                                         cp949("10대"),
                                         cp949("20대"),
                                         cp949("30대"),
                                         cp949("40대"),
                                         cp949("50대"),
                                         cp949("60대"),
                                         cp949("70대"),
                                         cp949("80대"),
                                         cp949("90대"),
                                         cp949("합계")};
    return header;
}

StatisticsRow StatisticsRowOf(const ReplyFieldReader& field, int i, int n) {
    static constexpr const char* kCounts[10] = {"INT103", "INT104", "INT105", "INT106", "INT107",
                                                "INT108", "INT109", "INT110", "INT111", "INT112"};
    StatisticsRow row;
    std::string label = field("STR102", i);
    // The last of the n lines is the total, so its label gets no number prefix; e.g. INT101 "3"
    // and STR102 "Yes" give "3.Yes".
    row[0] = i == n - 1 ? std::move(label) : field("INT101", i) + "." + label;
    int col = 1;
    // PostInc hands out columns 1 to 10 in the order of kCounts, so INT103 lands in column 1 and
    // INT112 in column 10; "1234567" shows as "1,234,567".
    for (const char* count : kCounts)
        row[static_cast<std::size_t>(PostInc(col))] = FormatComma(field(count, i));
    return row;
}

} // namespace moxe::shared
