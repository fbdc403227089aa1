/*
 * Turns rows of CP949 cells into UTF-8 output. renderTable pads the cells into columns sized by
 * terminal display width, and csvRecord writes one CSV line, quoting only the fields that need it.
 * Both convert each cell with text::toUtf8 before measuring or quoting it.
 */
#include "cli/table_output.h"

#include "text/cp949.h"
#include "text/utf8.h"

#include <algorithm>

namespace moxe::cli {
std::string renderTable(const std::vector<std::vector<std::string>>& rows,
                        const std::vector<Align>& align) {
    // The column count is the length of the longest row. For example, rows of 3 and 5 cells give 5
    // columns, and resize() then gives the short row two empty cells.
    std::size_t columns = 0;
    for (const auto& row : rows)
        columns = std::max(columns, row.size());
    std::vector<std::vector<std::string>> cells(rows.size());
    std::vector<std::size_t> width(columns, 0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        cells[r].resize(columns);
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            cells[r][c] = text::toUtf8(rows[r][c]);
            // Widths are measured on the UTF-8 text in terminal columns, not in bytes, so a Hangul
            // cell two syllables long counts as 4.
            width[c] = std::max(width[c], text::terminalColumns(cells[r][c]));
        }
    }

    std::string out;
    for (const auto& row : cells) {
        std::string line;
        for (std::size_t c = 0; c < columns; ++c) {
            const std::string& cell = row[c];
            // This never underflows, because width[c] is the maximum over the column including
            // this cell. An empty padded cell gets the full width in blanks.
            std::string pad(width[c] - text::terminalColumns(cell), ' ');
            if (c > 0)
                line += "  ";
            if (c < align.size() && align[c] == Align::right)
                line += pad + cell;
            else
                line += cell + pad;
        }
        // Trailing blanks come from a left-aligned last cell or from empty padded cells, and both
        // are trimmed here.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line;
        out += '\n';
    }
    return out;
}

std::string csvRecord(const std::vector<std::string>& cells) {
    std::string out;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            out += ',';
        std::string field = text::toUtf8(cells[i]);
        // Example: the text a"b is written as "a""b", while abc is written bare.
        if (field.find_first_of(",\"\r\n") == std::string::npos) {
            out += field;
            continue;
        }
        out += '"';
        for (char ch : field) {
            if (ch == '"')
                out += '"';
            out += ch;
        }
        out += '"';
    }
    out += "\r\n";
    return out;
}

} // namespace moxe::cli
