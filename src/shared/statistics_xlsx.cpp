/*
 * Writes the statistics as an .xlsx workbook with libxlsxwriter. writeWorkbook fills a counts
 * sheet and a shares sheet from counts parsed once by StatisticsCountsOf, using cell formats made
 * by makeFormats. WriteStatisticsXlsx writes to a uniquely named hidden file in the target's
 * folder and renames it over the target only after the library closed it without error.
 * StatisticsXlsxBytes runs that inside a private temporary folder and returns the file's bytes.
 * Grid texts are CP949 and are converted to UTF-8 at each write.
 */
#include "shared/statistics_xlsx.h"

#include "platform/io_error.h"
#include "shared/statistics_shares.h"
#include "text/cp949.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <unistd.h>
#include <xlsxwriter.h>

namespace moxe::shared {

namespace {

namespace fs = std::filesystem;

// The workbook's own texts, in UTF-8 as the file holds them.
struct Texts {
    // Unlike the grid's texts, these reach the library without conversion.
    std::string countsSheet = "통계";
    std::string sharesSheet = "비율";
    std::string rowSharesTitle = "행 비율: 답변마다 연령대의 비중 (합계 열 = 100%)";
    std::string columnSharesTitle = "열 비율: 연령대마다 문항 안 답변의 비중 (문항별 100%)";
};

const Texts& texts() {
    static const Texts t;
    return t;
}

// Column widths in the spreadsheet's units (the width of a digit): a CP949 byte is one digit
// wide, a Hangul syllable two, plus a margin; never wider than a screen.
double widthOf(std::size_t bytes) {
    // E.g. a 20-byte text gives 24.0; from 108 bytes on the width stays at 120.
    return std::min(static_cast<double>(bytes) * 1.1 + 2.0, 120.0);
}

// A criterion shares a row with the next one when both fit the column they stand in.
constexpr std::size_t kPairedCriterionBytes = 40;

struct Formats {
    lxw_format* title;
    lxw_format* subtitle;
    lxw_format* header;
    lxw_format* label;
    lxw_format* count;
    lxw_format* share;
    lxw_format* none;
    lxw_format* totalLabel;
    lxw_format* totalCount;
    lxw_format* totalShare;
    lxw_format* totalNone;
};

Formats makeFormats(lxw_workbook* wb) {
    // Every table cell format gets a thin border; the total formats add bold, a double top border
    // and a light grey fill to set the total row apart.
    auto fmt = [wb](bool bold, const char* number, bool total) {
        lxw_format* f = workbook_add_format(wb);
        if (bold)
            format_set_bold(f);
        if (number)
            format_set_num_format(f, number);
        format_set_border(f, LXW_BORDER_THIN);
        if (total) {
            format_set_bold(f);
            format_set_top(f, LXW_BORDER_DOUBLE);
            format_set_bg_color(f, 0xF2F2F2);
        }
        return f;
    };
    Formats f{};
    f.title = workbook_add_format(wb);
    format_set_bold(f.title);
    format_set_font_size(f.title, 14);
    f.subtitle = workbook_add_format(wb);
    format_set_bold(f.subtitle);
    f.header = fmt(true, nullptr, false);
    format_set_align(f.header, LXW_ALIGN_CENTER);
    format_set_bg_color(f.header, 0xD9D9D9);
    f.label = fmt(false, nullptr, false);
    f.count = fmt(false, "#,##0", false);
    f.share = fmt(false, "0.0%", false);
    f.none = fmt(false, nullptr, false);
    format_set_align(f.none, LXW_ALIGN_RIGHT);
    f.totalLabel = fmt(true, nullptr, true);
    f.totalCount = fmt(true, "#,##0", true);
    f.totalShare = fmt(true, "0.0%", true);
    f.totalNone = fmt(true, nullptr, true);
    format_set_align(f.totalNone, LXW_ALIGN_RIGHT);
    return f;
}

// Converts a CP949 text to UTF-8 for the library; the temporary string lives until the call
// returns.
void text(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, std::string_view cp949,
          lxw_format* format) {
    worksheet_write_string(ws, row, col, text::toUtf8(cp949).c_str(), format);
}

// The widths of the label column and of the ten number columns.
void setWidths(lxw_worksheet* ws, const StatisticsWorkbook& book) {
    // The label column is at least 10 bytes wide and each number column at least its header or 7
    // bytes; widths come from the grid's texts, so both sheets get the same widths.
    std::size_t label = 10;
    for (const StatisticsRow& row : book.rows)
        label = std::max(label, row[0].size());
    worksheet_set_column(ws, 0, 0, widthOf(label), nullptr);
    for (lxw_col_t c = 1; c <= 10; ++c) {
        std::size_t width = std::max<std::size_t>(StatisticsHeader()[c].size(), 7);
        for (const StatisticsRow& row : book.rows)
            width = std::max(width, row[c].size());
        worksheet_set_column(ws, c, c, widthOf(width), nullptr);
    }
}

void writeHeader(lxw_worksheet* ws, lxw_row_t row, const Formats& f) {
    for (lxw_col_t c = 0; c < 11; ++c)
        text(ws, row, c, StatisticsHeader()[c], f.header);
}

// Title, criteria and the table of counts; returns nothing, raises nothing.
void writeCounts(lxw_worksheet* ws, const StatisticsWorkbook& book,
                 const std::vector<StatisticsCounts>& counts, const Formats& f) {
    setWidths(ws, book);
    text(ws, 0, 0, book.title, f.title);
    // Row 0 is raised to 21 points to fit the larger title font.
    worksheet_set_row(ws, 0, 21, nullptr);
    lxw_row_t row = 1;
    lxw_col_t col = 0;
    for (const auto& [name, value] : book.criteria) {
        std::string cell = name + ": " + value;
        // Two short criteria share a row in columns 0 and 1; a longer one takes a row alone,
        // moving down first if column 1 was next. E.g. short, short, long, short fill row 1 with
        // two cells, row 2 with the long one and row 3 column 0.
        bool alone = cell.size() > kPairedCriterionBytes;
        if (col == 1 && alone)
            ++row, col = 0;
        text(ws, row, col, cell, nullptr);
        if (col == 1 || alone)
            ++row, col = 0;
        else
            col = 1;
    }
    // A half-filled row still counts, so row becomes the first free row, and one blank row follows
    // before the header.
    if (col == 1)
        ++row;
    lxw_row_t header = row + 1;
    writeHeader(ws, header, f);
    for (std::size_t r = 0; r < counts.size(); ++r) {
        lxw_row_t at = header + 1 + static_cast<lxw_row_t>(r);
        bool total = counts[r].total;
        text(ws, at, 0, counts[r].label, total ? f.totalLabel : f.label);
        for (lxw_col_t c = 0; c < 10; ++c)
            worksheet_write_number(ws, at, c + 1, static_cast<double>(counts[r].counts[c]),
                                   total ? f.totalCount : f.count);
    }
    worksheet_freeze_panes(ws, header + 1, 1);
}

lxw_row_t writeShares(lxw_worksheet* ws, lxw_row_t row, const std::string& utf8Title,
                      const std::vector<StatisticsCounts>& counts,
                      const std::vector<ShareRow>& shares, const Formats& f) {
    worksheet_write_string(ws, row, 0, utf8Title.c_str(), f.subtitle);
    writeHeader(ws, row + 1, f);
    for (std::size_t r = 0; r < counts.size(); ++r) {
        lxw_row_t at = row + 2 + static_cast<lxw_row_t>(r);
        bool total = counts[r].total;
        text(ws, at, 0, counts[r].label, total ? f.totalLabel : f.label);
        for (lxw_col_t c = 0; c < 10; ++c) {
            // A share whose whole is 0 has no ratio and shows as "-" instead of a number.
            if (std::optional<double> ratio = shares[r][c].ratio())
                worksheet_write_number(ws, at, c + 1, *ratio, total ? f.totalShare : f.share);
            else
                worksheet_write_string(ws, at, c + 1, "-", total ? f.totalNone : f.none);
        }
    }
    return row + 2 + static_cast<lxw_row_t>(counts.size());
}

struct WorkbookCloser {
    // Closes a workbook left behind by an early return; the normal path releases it to
    // workbook_close, so it is never closed twice.
    void operator()(lxw_workbook* wb) const {
        if (wb)
            workbook_close(wb);
    }
};

// Writes the whole workbook to `file`; returns the library's error.
lxw_error writeWorkbook(const fs::path& file, const StatisticsWorkbook& book,
                        const std::vector<StatisticsCounts>& counts) {
    std::unique_ptr<lxw_workbook, WorkbookCloser> wb(workbook_new(file.c_str()));
    if (!wb)
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    const std::string title = text::toUtf8(book.title);
    lxw_doc_properties props{};
    // The cast only fits the library's char* field; title stays alive for the rest of this
    // function.
    props.title = const_cast<char*>(title.c_str());
    workbook_set_properties(wb.get(), &props);
    const Formats f = makeFormats(wb.get());

    lxw_worksheet* sheet = workbook_add_worksheet(wb.get(), texts().countsSheet.c_str());
    writeCounts(sheet, book, counts, f);

    lxw_worksheet* shares = workbook_add_worksheet(wb.get(), texts().sharesSheet.c_str());
    setWidths(shares, book);
    lxw_row_t next = writeShares(shares, 0, texts().rowSharesTitle, counts, RowShares(counts), f);
    writeShares(shares, next + 1, texts().columnSharesTitle, counts, ColumnShares(counts), f);
    worksheet_freeze_panes(shares, 2, 1);

    // errno is cleared right before the close, so a value the caller finds afterwards was set
    // while closing.
    errno = 0;
    // workbook_close writes the file and frees the workbook, so ownership is released first.
    return workbook_close(wb.release());
}

} // namespace

void WriteStatisticsXlsx(const fs::path& path, const StatisticsWorkbook& book) {
    // Counts first: a grid that holds no numbers writes nothing at all.
    const std::vector<StatisticsCounts> counts = StatisticsCountsOf(book.rows);

    // A new file beside the target, renamed over it once complete. The library creates it
    // itself, so it gets the mode every other file of the user gets.
    static std::atomic<unsigned> serial{0};
    // A bare file name writes into the current folder; the temporary file sits beside the target,
    // so the rename stays within one folder.
    fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    fs::path tmp;
    std::error_code ec;
    do {
        // The process id and a per-process serial keep names apart across processes and threads; a
        // name already present is skipped.
        tmp = folder / ("." + path.filename().string() + "." + std::to_string(::getpid()) + "-" +
                        std::to_string(serial.fetch_add(1)) + ".part");
    } while (fs::exists(tmp, ec));

    lxw_error e = writeWorkbook(tmp, book, counts);
    // errno is read at once, before fs::remove can change it; EIO is reported when the library
    // left it at 0.
    int err = errno;
    if (e != LXW_NO_ERROR) {
        fs::remove(tmp, ec);
        platform::throwIoError(err != 0 ? err : EIO, path);
    }
    // rename replaces any existing target in one step, so the old file stays until the new one is
    // complete.
    fs::rename(tmp, path, ec);
    if (ec) {
        fs::remove(tmp, ec);
        platform::throwIoError(ec.value(), path);
    }
}

std::string StatisticsXlsxBytes(const StatisticsWorkbook& book) {
    std::error_code ec;
    fs::path folder = fs::temp_directory_path(ec);
    if (ec)
        folder = "/tmp";
    // mkdtemp turns the six X into a unique suffix and creates the folder for its owner only; a
    // failure reports errno with the pattern.
    std::string dir = (folder / "moxe-xlsx-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        platform::throwIoError(errno, dir);
    fs::path file = fs::path(dir) / "statistics.xlsx";
    struct Cleanup {
        fs::path dir;
        // On return or on an exception the folder and the file in it are removed, and errors while
        // removing are ignored.
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(dir, ignored);
        }
    } cleanup{dir};
    WriteStatisticsXlsx(file, book);
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        platform::throwIoError(EIO, file);
    return bytes;
}

} // namespace moxe::shared
