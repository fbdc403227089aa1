#pragma once
// The checks of single import values, apart from the database: the importer refuses a row
// whose value fails one of them, with the reason these give.
#include <cstddef>
#include <string>
#include <string_view>

namespace moxe::store {

// Eight digits naming a calendar day of the year 1900 or later.
bool isValidDate(std::string_view yyyymmdd);

// One or more ASCII digits and nothing else.
bool isDigits(std::string_view s);

// A code of a code list (1 to 10 digits), or the run of asterisks that stands for every code.
bool isCode(std::string_view s);

// A text column of an import row (UTF-8): present, without control characters, and held by
// CP949 in at most `maxBytes` bytes. The reason of refusal, or an empty text when it passes.
std::string textProblem(std::string_view column, std::string_view value, std::size_t maxBytes);

} // namespace moxe::store
