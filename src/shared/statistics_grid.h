#pragma once
// The statistics grid of a MOXET250Q reply, as the main window shows it and moxe-stat prints
// it: a header row and one row of eleven texts per reply line. Texts are CP949.
#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace moxe::shared {

using StatisticsRow = std::array<std::string, 11>;

// The header row: "" then "10대" .. "90대" and "합계".
const StatisticsRow& StatisticsHeader();

// The reply's row fields, for counting the rows a reply really holds.
inline constexpr std::array<std::string_view, 12> kStatisticsRowFields = {
    "INT101", "STR102", "INT103", "INT104", "INT105", "INT106",
    "INT107", "INT108", "INT109", "INT110", "INT111", "INT112"};

// Reads occurrence `occurrence` of a reply field as trimmed text.
using ReplyFieldReader = std::function<std::string(const char* field, int occurrence)>;

// Row i of n reply lines: column 0 is INT101 + "." + STR102, or STR102 alone on the last row
// (the total); columns 1 to 10 are INT103 .. INT112 with thousands commas.
StatisticsRow StatisticsRowOf(const ReplyFieldReader& field, int i, int n);

} // namespace moxe::shared
