#pragma once
// The spreadsheet export: hands the cells of a string grid to the desktop's spreadsheet
// program as a SYLK file in the TEMP folder of the Windows directory. Nothing is kept between
// calls. Texts are CP949 bytes.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace moxe::shared {

// A read-only view of a string grid. The windows' grid implements it; moxe-stat uses a plain
// table.
class GridCells {
public:
    virtual ~GridCells() = default;
    // The text of the cell at column `col`, row `row` (both from 0), CP949. Called only for
    // cells inside the counts the caller hands to the export.
    virtual std::string cell(int col, int row) const = 0;
};

// A registry value of a kind the lookup cannot use: "Invalid data type for 'Path'".
class RegistryDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The spreadsheet program's folder as the registry's application paths record it, or empty
// when it is not recorded, is empty, or a key cannot be opened. Raises RegistryDataError when
// "Path" holds neither a text nor an expandable text.
std::string GetExcelPath();

// Looks up the spreadsheet program, writes the export file C:\WINDOWS\TEMP\<stem>.SLK and
// starts the program with it; a failed start is shown by ShowExecError. A missing program
// shows the box "EXCEL 프로그램이 존재하지 않습니다." (caption "오류") and writes nothing.
// Raises RegistryDataError as GetExcelPath does, and platform::IoError when the file cannot be
// written (the program is then not started). Counts of 0 or below write no cell record.
void ExportToExcel(std::string_view title, std::int32_t rowCount, std::int32_t colCount,
                   const GridCells& grid, std::string_view stem);

// Shows the error-kind dialog for a WinExec result code that has a message; nothing for the
// others (a successful start, above 31, included).
void ShowExecError(std::uint32_t code);

// The export file's bytes exactly as ExportToExcel writes them (CP949, CR LF). For tools that
// write the same file elsewhere and for measurements.
std::string SylkText(std::string_view title, std::int32_t rowCount, std::int32_t colCount,
                     const GridCells& grid);

// Writes SylkText to a file of the file system, created or truncated. Raises
// platform::IoError on any failed write; a failed write never passes as success.
void WriteSylkFile(const std::filesystem::path& path, std::string_view title, std::int32_t rowCount,
                   std::int32_t colCount, const GridCells& grid);

} // namespace moxe::shared
