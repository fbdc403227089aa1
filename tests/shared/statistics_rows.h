#pragma once
// A statistics grid row for the tests of the shares and the workbook: a label written in
// UTF-8 and the ten count texts as the grid shows them.
#include "shared/statistics_grid.h"
#include "text/cp949.h"

#include <array>
#include <string>

namespace moxe::test {

inline shared::StatisticsRow statisticsRow(const std::string& label,
                                           const std::array<const char*, 10>& counts) {
    shared::StatisticsRow r;
    r[0] = text::cp949(label);
    for (std::size_t i = 0; i < counts.size(); ++i)
        r[i + 1] = counts[i];
    return r;
}

} // namespace moxe::test
