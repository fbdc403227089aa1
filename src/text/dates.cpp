/*
 * Converts between eight-digit day texts and std::chrono days. Parsing checks the shape, then
 * whether the calendar day exists. Formatting builds the text from two-digit pieces, and
 * localToday reads the local date from the C clock.
 */
#include "text/dates.h"

#include <charconv>
#include <ctime>

namespace moxe::text {

namespace {

// Callers pass only digit substrings of two or four characters, so the parse always succeeds.
unsigned digits(std::string_view s) {
    unsigned v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

} // namespace

std::optional<std::chrono::year_month_day> parseYyyymmdd(std::string_view s) {
    if (s.size() != 8 || s.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const std::chrono::year_month_day day{
        std::chrono::year(static_cast<int>(digits(s.substr(0, 4)))),
        std::chrono::month(digits(s.substr(4, 2))), std::chrono::day(digits(s.substr(6, 2)))};
    // The constructor takes any numbers; only ok() refuses month 13 or 31 April.
    if (!day.ok())
        return std::nullopt;
    return day;
}

std::string yyyymmdd(std::chrono::sys_days day) {
    const std::chrono::year_month_day ymd(day);
    const auto two = [](unsigned v) {
        return std::string{char('0' + v / 10), char('0' + v % 10)};
    };
    // A year splits into hundreds and remainder, so 2024 gives "20" + "24", and year 45 gives
    // "0045".
    const auto y = static_cast<unsigned>(static_cast<int>(ymd.year()));
    return two(y / 100) + two(y % 100) + two(static_cast<unsigned>(ymd.month())) +
           two(static_cast<unsigned>(ymd.day()));
}

std::chrono::sys_days localToday() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets below.
    localtime_r(&now, &tm);
    return std::chrono::year(tm.tm_year + 1900) /
           std::chrono::month(static_cast<unsigned>(tm.tm_mon + 1)) /
           std::chrono::day(static_cast<unsigned>(tm.tm_mday));
}

} // namespace moxe::text
