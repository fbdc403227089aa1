#pragma once
// How many rows a reply really holds. A reply announces its row count in INT100, but a
// screen that trusted a wrong count would either read rows that are not there or, for a
// huge count, try to make room for them all; it fills only the rows the buffer holds.
#include "txclient/ttmax.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace moxe::txclient {

// The number of rows 0 .. k-1 of the reply held by `tmax` for which at least one of the row
// fields `fields` has an occurrence, counting no further than `announced`. 0 when `announced`
// is 0 or negative, or when no buffer is held. Costs O(log announced) look-ups per field.
std::int32_t ReplyRows(const TTMAX& tmax, std::int32_t announced,
                       std::initializer_list<std::string_view> fields);
std::int32_t ReplyRows(const TTMAX& tmax, std::int32_t announced,
                       std::span<const std::string_view> fields);

} // namespace moxe::txclient
