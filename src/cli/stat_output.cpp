/*
 * Renders rows of CP949 text as a column-aligned table for a terminal, and as CSV records. Both
 * forms convert each cell to UTF-8 first. The table measures widths in terminal columns rather
 * than bytes, counting East Asian wide characters as two columns.
 */
#include "cli/stat_output.h"

#include "text/cp949.h"

#include <algorithm>

namespace moxe::stat {
namespace {

// Wide characters of the East Asian scripts: two terminal columns each.
bool isWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6);
}

// Terminal columns of a UTF-8 text. CP949 holds symbols (the middle dot, Greek and Cyrillic
// letters, box lines) that take two bytes but one terminal column, so the byte count of the
// CP949 text would misalign them.
std::size_t columnsOf(std::string_view utf8) {
    std::size_t cols = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[i]);
        // The lead byte sets the length. A stray continuation byte counts as one byte. For
        // example, EA B0 80 has length 3: EA gives 0xA, and two shifts bring it to 0xAC00, a wide
        // character worth 2 columns.
        int len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        char32_t c = len == 1 ? b : b & (0x7F >> len);
        // A sequence cut off at the end stops at the text's end; i then passes size and the loop
        // ends.
        for (int k = 1; k < len && i + static_cast<std::size_t>(k) < utf8.size(); ++k)
            c = (c << 6) |
                (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
        i += static_cast<std::size_t>(len);
        // Control characters and DEL take no column.
        if (c >= 0x20 && c != 0x7F)
            cols += isWide(c) ? 2 : 1;
    }
    return cols;
}

} // namespace

std::string renderTable(const std::vector<std::vector<std::string>>& rows,
                        const std::vector<Align>& align) {
    // Rows shorter than the widest row are padded with empty cells, so every line has the same
    // number of columns.
    std::size_t columns = 0;
    for (const auto& row : rows)
        columns = std::max(columns, row.size());
    std::vector<std::vector<std::string>> cells(rows.size());
    std::vector<std::size_t> width(columns, 0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        cells[r].resize(columns);
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            cells[r][c] = text::toUtf8(rows[r][c]);
            width[c] = std::max(width[c], columnsOf(cells[r][c]));
        }
    }

    std::string out;
    for (const auto& row : cells) {
        std::string line;
        for (std::size_t c = 0; c < columns; ++c) {
            const std::string& cell = row[c];
            // width[c] is the maximum over all cells in the column, so this subtraction cannot
            // underflow.
            std::string pad(width[c] - columnsOf(cell), ' ');
            if (c > 0)
                line += "  ";
            // A column with no align entry is left-aligned; an empty align vector aligns every
            // column left.
            if (c < align.size() && align[c] == Align::right)
                line += pad + cell;
            else
                line += cell + pad;
        }
        // Trailing spaces are removed, so padding on the last column does not leave blanks at the
        // end of the line.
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
        // A field is quoted only when it holds a comma, a quote, CR or LF, and quotes inside it
        // are doubled: a"b becomes "a""b". Empty cells give empty fields.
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

} // namespace moxe::stat
