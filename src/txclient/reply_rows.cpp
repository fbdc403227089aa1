#include "txclient/reply_rows.h"

#include "tmax/tmax.h"

#include <algorithm>
#include <string>

namespace moxe::txclient {

std::int32_t ReplyRows(const TTMAX& tmax, std::int32_t announced,
                       std::initializer_list<std::string_view> fields) {
    return ReplyRows(tmax, announced,
                     std::span<const std::string_view>(fields.begin(), fields.size()));
}

std::int32_t ReplyRows(const TTMAX& tmax, std::int32_t announced,
                       std::span<const std::string_view> fields) {
    if (announced <= 0 || !tmax.Buffer())
        return 0;
    auto* buffer = reinterpret_cast<FBUF*>(tmax.Buffer());
    std::int32_t rows = 0;
    for (std::string_view name : fields) {
        const FLDID id = Fldid(std::string(name).c_str());
        // Occurrences run from 0 without gaps, so "occurrence i exists" turns from true to
        // false once: find that place between `rows` (already known) and `announced`.
        std::int64_t lo = rows, hi = announced;
        while (lo < hi) {
            const std::int64_t mid = lo + (hi - lo + 1) / 2;
            if (fbgetvals(buffer, id, static_cast<int>(mid - 1)))
                lo = mid;
            else
                hi = mid - 1;
        }
        rows = std::max(rows, static_cast<std::int32_t>(lo));
    }
    return rows;
}

} // namespace moxe::txclient
