#pragma once
// Output forms of the command-line programs: aligned tables for people, CSV for scripts.
#include <string>
#include <string_view>
#include <vector>

namespace moxe::cli {

enum class Align { left, right };

// The rows as a table in UTF-8, one line per row ended by LF, the columns two blanks apart
// and aligned by display width (a Hangul syllable takes two columns, as in a terminal).
// Cells are CP949. A row shorter than the others is padded with empty cells; a column
// without an entry in `align` is left-aligned. No line ends in blanks.
std::string renderTable(const std::vector<std::vector<std::string>>& rows,
                        const std::vector<Align>& align);

// One CSV record of the CP949 cells, in UTF-8, ended by CR LF. A field is quoted when it holds
// a comma, a double quote, a CR or a LF; a double quote inside is doubled (RFC 4180).
std::string csvRecord(const std::vector<std::string>& cells);

} // namespace moxe::cli
