#include "shared/excel_export.h"

#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/text_file.h"
#include "platform/win_exec.h"
#include "platform/windows_dir.h"
#include "text/cp949.h"

#include <charconv>
#include <vector>

namespace moxe::shared {
namespace pf = moxe::platform;

namespace {

// The fixed texts of the export, in CP949.
struct Texts {
    std::string errorCaption = text::cp949("오류");
    std::string noExcel = text::cp949("EXCEL 프로그램이 존재하지 않습니다.");
    std::string appError =
        text::cp949("윈도우응용프로그램 에러로 해당 프로그램이 실행되지않습니다.");
    std::string fileNotFound = text::cp949("화일을 찾을수가 없습니다.");
    std::string pathNotFound = text::cp949("경로명을 찾을수가 없습니다.");
    std::string noMemory = text::cp949("해당 프로그램을 수행하기 위한 메모리가 부족합니다.");
    std::string wrongVersion = text::cp949("윈도우의 버전이 맞지 않습니다.");
};

const Texts& texts() {
    static const Texts t;
    return t;
}

// Closes a registry key when the lookup ends, also by an error.
class KeyGuard {
public:
    ~KeyGuard() {
        if (key_)
            pf::RegCloseKey(key_);
    }
    void reset(pf::HKEY key) {
        if (key_)
            pf::RegCloseKey(key_);
        key_ = key;
    }
    pf::HKEY get() const { return key_; }

private:
    pf::HKEY key_ = nullptr;
};

// Appends a text between the quotes of a K record. A semicolon ends a SYLK field unless it is
// doubled; a line break would end the record and ESC starts an escape sequence, so those
// become blanks and the record structure survives any text. CP949 trail bytes never take these
// values, so a byte-wise scan is safe.
void appendSylkText(std::string& out, std::string_view s) {
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c != ';' && c != '\r' && c != '\n' && c != '\x1b')
            continue;
        out.append(s, start, i - start);
        if (c == ';')
            out += ";;";
        else
            out += ' ';
        start = i + 1;
    }
    out.append(s, start, std::string_view::npos);
}

void appendNumber(std::string& out, std::int64_t n) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, end);
}

std::string windowsDirectory() {
    // Asked with room for 144 characters first; a longer directory is asked again with the
    // room it needs rather than cut, so the export never lands in a truncated path.
    std::vector<char> buf(144);
    unsigned n = pf::GetWindowsDirectoryA(buf.data(), static_cast<unsigned>(buf.size()));
    while (n >= buf.size()) {
        buf.resize(n + 1);
        n = pf::GetWindowsDirectoryA(buf.data(), static_cast<unsigned>(buf.size()));
    }
    return std::string(buf.data(), n);
}

void showNoExcel() {
    pf::dialogs().messageBox(texts().errorCaption, texts().noExcel, pf::MsgIcon::Error);
}

} // namespace

std::string GetExcelPath() {
    static constexpr const char* kKeys[] = {"SoftWare",       "Microsoft", "Windows",
                                            "CurrentVersion", "App Paths", "EXCEL.EXE"};
    KeyGuard key;
    pf::HKEY parent = pf::HKEY_LOCAL_MACHINE;
    for (const char* name : kKeys) {
        pf::HKEY next = nullptr;
        // Read access is all the lookup needs; asking for full access would fail for every
        // user who may not change HKEY_LOCAL_MACHINE.
        if (pf::RegOpenKeyExA(parent, name, 0, pf::KEY_READ, &next) != pf::ERROR_SUCCESS)
            return {};
        key.reset(next);
        parent = next;
    }

    // The value may change between the two questions; ask again while it grows.
    for (int attempt = 0; attempt < 4; ++attempt) {
        pf::DWORD type = 0;
        pf::DWORD size = 0;
        if (pf::RegQueryValueExA(key.get(), "Path", nullptr, &type, nullptr, &size) !=
                pf::ERROR_SUCCESS ||
            size == 0)
            return {};
        if (type != pf::REG_SZ && type != pf::REG_EXPAND_SZ)
            throw RegistryDataError("Invalid data type for 'Path'");
        std::vector<pf::BYTE> data(size);
        pf::LONG r = pf::RegQueryValueExA(key.get(), "Path", nullptr, &type, data.data(), &size);
        if (r == pf::ERROR_MORE_DATA)
            continue;
        if (r != pf::ERROR_SUCCESS)
            return {};
        if (type != pf::REG_SZ && type != pf::REG_EXPAND_SZ)
            throw RegistryDataError("Invalid data type for 'Path'");
        std::string path(reinterpret_cast<const char*>(data.data()), size);
        if (auto zero = path.find('\0'); zero != std::string::npos)
            path.resize(zero);
        return path;
    }
    return {};
}

std::string SylkText(std::string_view title, std::int32_t rowCount, std::int32_t colCount,
                     const GridCells& grid) {
    std::string out;
    const std::int32_t rows = rowCount > 0 ? rowCount : 0;
    const std::int32_t cols = colCount > 0 ? colCount : 0;
    out.reserve(32 + title.size() + static_cast<size_t>(rows) * static_cast<size_t>(cols) * 24);
    out += "ID;PWXL;N;E\r\n";
    out += "C;Y1;X1;K\"";
    appendSylkText(out, title);
    out += "\"\r\n";

    // Each column's ";X<n>;K\"" piece is the same on every row.
    std::vector<std::string> columnPieces(static_cast<size_t>(cols));
    for (std::int32_t col = 0; col < cols; ++col) {
        std::string& piece = columnPieces[static_cast<size_t>(col)];
        piece = ";X";
        appendNumber(piece, std::int64_t{col} + 1);
        piece += ";K\"";
    }
    std::string rowPiece;
    for (std::int32_t row = 0; row < rows; ++row) {
        rowPiece = "C;Y";
        appendNumber(rowPiece, std::int64_t{row} + 4);
        for (std::int32_t col = 0; col < cols; ++col) {
            out += rowPiece;
            out += columnPieces[static_cast<size_t>(col)];
            appendSylkText(out, grid.cell(col, row));
            out += "\"\r\n";
        }
    }
    out += "E\r\n";
    return out;
}

void WriteSylkFile(const std::filesystem::path& path, std::string_view title, std::int32_t rowCount,
                   std::int32_t colCount, const GridCells& grid) {
    std::string bytes = SylkText(title, rowCount, colCount, grid);
    pf::TextWriter out(path);
    out.write(bytes);
    out.close();
}

void ExportToExcel(std::string_view title, std::int32_t rowCount, std::int32_t colCount,
                   const GridCells& grid, std::string_view stem) {
    const std::string folder = GetExcelPath();
    if (folder.empty()) {
        showNoExcel();
        return;
    }
    const std::string program = folder + "\\EXCEL.EXE";
    if (!pf::fileExists(program)) {
        showNoExcel();
        return;
    }

    std::string file = windowsDirectory();
    file += "\\TEMP\\";
    file += stem;
    file += ".SLK";
    // Raises IoError on any failed write: the program then does not start on a part file.
    WriteSylkFile(pf::mapPath(file), title, rowCount, colCount, grid);

    // No fixed-size buffer: a long folder or file path still makes a whole command line.
    const std::string commandLine = program + " " + file;
    ShowExecError(pf::WinExec(commandLine.c_str(), pf::SW_SHOWNORMAL));
}

void ShowExecError(std::uint32_t code) {
    const Texts& t = texts();
    const std::string* message = nullptr;
    switch (code) {
    case 0:
    case 5:
    case 6:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 19:
    case 20:
    case 21:
        message = &t.appError;
        break;
    case 2:
        message = &t.fileNotFound;
        break;
    case 3:
        message = &t.pathNotFound;
        break;
    case 8:
        message = &t.noMemory;
        break;
    case 10:
        message = &t.wrongVersion;
        break;
    default:
        break;
    }
    if (message)
        pf::showErrorDialog(*message);
}

} // namespace moxe::shared
