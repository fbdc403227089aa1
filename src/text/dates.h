#pragma once
// Calendar days as the eight-digit texts (yyyymmdd) that surveys, requests and files carry.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace moxe::text {

// The day that exactly eight ASCII digits name, or nothing for any other text and for digits
// that name no calendar day ("20230229", "20241301", "20240100").
std::optional<std::chrono::year_month_day> parseYyyymmdd(std::string_view s);

// The eight digits of a day of the years 0 to 9999 ("20240229").
std::string yyyymmdd(std::chrono::sys_days day);

// Today in the local time zone.
std::chrono::sys_days localToday();

} // namespace moxe::text
