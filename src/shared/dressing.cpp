/*
 * Sets the skin named in the INI file and gives toolbar speed buttons their pictures, checking
 * each picture as a BMP first. SetButtonGlyphs walks the window's components in order and maps
 * each speed button's name through GlyphFileFor to a file of the icon folder. LoadBitmapFile reads
 * that whole file through the mapped path and hands the bytes to ParseBitmap. ParseBitmap only
 * validates the headers, the room for the palette and the pixel size; the Bitmap it returns
 * carries the file's bytes unchanged, with width and height.
 */
#include "shared/dressing.h"

#include "platform/ini_file.h"
#include "platform/io_error.h"
#include "platform/paths.h"
#include "text/bytes.h"
#include "text/cp949.h"
#include "wire/le.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace moxe::shared {
namespace pf = moxe::platform;

namespace {

struct GlyphRow {
    const char* button; // in capitals
    std::string file;   // CP949
};

// The glyph table of every window, with the installation's picture files.
const std::vector<GlyphRow>& glyphTable() {
    // A function-local static, built once on first use; names are stored in capitals because
    // GlyphFileFor upper-cases the component name before comparing.
    static const std::vector<GlyphRow> table = {
        {"BTN_ADD", text::cp949("등록.bmp")},         {"BTN_UPDATE", text::cp949("수정.bmp")},
        {"BTN_DELETE", text::cp949("삭제.bmp")},      {"BTN_INQUIRY", text::cp949("조회.bmp")},
        {"BTN_LINK", text::cp949("연결.bmp")},        {"BTN_NEXT_INQ", text::cp949("닫기.bmp")},
        {"BTN_PRINT", text::cp949("인쇄.bmp")},       {"BTN_EXCEL", text::cp949("엑셀.bmp")},
        {"BTN_QUERY", text::cp949("쿼리.bmp")},       {"BTN_PREVIEW", text::cp949("미리보기.bmp")},
        {"BTN_PRN_SET", text::cp949("인쇄설정.bmp")}, {"BTN_CLOSE", text::cp949("닫기.bmp")},
    };
    return table;
}

constexpr std::string_view kIniFile = "..\\Ini\\MoxeProj.ini";
constexpr std::string_view kSkinFolder = "..\\Skin\\";
constexpr std::string_view kIconFolder = ".\\..\\Icons\\Blue Icon Pack\\";

// Toolbar pictures are a few kilobytes; anything beyond this is not one of them.
constexpr std::uintmax_t kMaxBitmapFile = 32 * 1024 * 1024;
// Widest and tallest picture accepted; keeps a forged header from asking for gigabytes.
constexpr std::int64_t kMaxSide = 16384;

// Little-endian reads at a byte offset; the caller must already have shown that the field lies
// inside b.
std::uint32_t u16(const std::vector<std::uint8_t>& b, size_t at) {
    return wire::getU16(reinterpret_cast<const char*>(b.data() + at));
}
std::uint32_t u32(const std::vector<std::uint8_t>& b, size_t at) {
    return wire::getU32(reinterpret_cast<const char*>(b.data() + at));
}
std::int32_t s32(const std::vector<std::uint8_t>& b, size_t at) {
    return static_cast<std::int32_t>(u32(b, at));
}

} // namespace

void ApplySkin(SkinComponent& skin) {
    pf::IniFile ini(kIniFile);
    std::string path(kSkinFolder);
    // A missing key gives "", so the skin path is just the folder "..\Skin\".
    path += ini.readString("Skin", "SKIN", "");
    skin.setSkinFile(path);
    skin.setActive(true);
}

std::string GlyphFileFor(std::string_view componentName) {
    const std::string upper = text::asciiUpper(componentName);
    for (const GlyphRow& row : glyphTable())
        if (upper == row.button)
            return std::string(kIconFolder) + row.file;
    return {};
}

void SetButtonGlyphs(WindowComponents& window) {
    const int count = window.componentCount();
    for (int i = 0; i < count; ++i) {
        WindowComponent& c = window.component(i);
        if (!c.isSpeedButton())
            continue;
        const std::string file = GlyphFileFor(c.name());
        // Names not in the table are skipped, so only listed buttons cause a file read.
        if (file.empty())
            continue;
        c.setGlyph(LoadBitmapFile(file));
    }
}

Bitmap ParseBitmap(std::vector<std::uint8_t> b) {
    constexpr size_t kFileHeader = 14;
    if (b.size() < kFileHeader + 12 || b[0] != 'B' || b[1] != 'M')
        throw InvalidBitmapError();
    const std::uint32_t offBits = u32(b, 10);
    const std::uint32_t headerSize = u32(b, 14);
    // Capping headerSize at the bytes after the file header keeps every field read below inside b.
    // For example, a 40-byte header needs at least 54 bytes, which covers colorsUsed at offsets
    // 46-49.
    if (headerSize < 12 || headerSize > b.size() - kFileHeader)
        throw InvalidBitmapError();

    std::int64_t width, height;
    std::uint32_t planes, bpp, compression = 0, colorsUsed = 0;
    size_t paletteEntry = 4;
    // The OS/2 core header holds 16-bit unsigned sizes, and its palette entries are 3 bytes
    // instead of 4.
    if (headerSize == 12) { // OS/2 core header
        width = u16(b, 18);
        height = u16(b, 20);
        planes = u16(b, 22);
        bpp = u16(b, 24);
        paletteEntry = 3;
    } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 64 ||
               headerSize == 108 || headerSize == 124) {
        // Widths and heights are signed here; a negative height marks rows stored top-down.
        width = s32(b, 18);
        height = s32(b, 22);
        planes = u16(b, 26);
        bpp = u16(b, 28);
        compression = u32(b, 30);
        colorsUsed = u32(b, 46);
    } else {
        throw InvalidBitmapError();
    }
    const bool topDown = height < 0;
    // height is 64-bit, so negating the most negative 32-bit value cannot overflow.
    if (topDown)
        height = -height;
    if (planes != 1 || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        throw InvalidBitmapError();

    // Kinds the pictures can be drawn from: uncompressed, run-length, and bit-field masks.
    switch (compression) {
    case 0: // BI_RGB
        if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
            throw InvalidBitmapError();
        break;
    case 1: // BI_RLE8
        // Run-length data is accepted only bottom-up.
        if (bpp != 8 || topDown)
            throw InvalidBitmapError();
        break;
    case 2: // BI_RLE4
        if (bpp != 4 || topDown)
            throw InvalidBitmapError();
        break;
    case 3: // BI_BITFIELDS
        if (bpp != 16 && bpp != 32)
            throw InvalidBitmapError();
        break;
    default:
        throw InvalidBitmapError();
    }

    // The palette (and the masks of a plain info header) lie between the header and the
    // pixels.
    size_t tables = kFileHeader + headerSize;
    if (compression == 3 && headerSize == 40)
        tables += 12;
    if (bpp <= 8) {
        const std::uint32_t maxColors = 1u << bpp;
        if (colorsUsed > maxColors)
            throw InvalidBitmapError();
        // For example, 8 bpp with colorsUsed 0 gives 256 entries of 4 bytes, so with a 40-byte
        // header the tables end at 14 + 40 + 1024 = 1078.
        tables += static_cast<size_t>(colorsUsed ? colorsUsed : maxColors) * paletteEntry;
    }
    // An offset at or past the end is rejected, so at least one pixel byte exists.
    if (offBits < tables || offBits >= b.size())
        throw InvalidBitmapError();

    if (compression == 0 || compression == 3) {
        // Rows are padded to 4 bytes. For example, width 10 at 24 bpp gives (240 + 31) / 32 = 8
        // words, which is 32 bytes. With both sides at most 16384 and bpp at most 32, the 64-bit
        // product cannot overflow.
        const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bpp + 31) / 32) * 4;
        if (stride * static_cast<std::uint64_t>(height) > b.size() - offBits)
            throw InvalidBitmapError();
    }

    Bitmap bitmap;
    // Both sides are at most 16384, so the values fit an int.
    bitmap.width = static_cast<int>(width);
    bitmap.height = static_cast<int>(height);
    bitmap.fileBytes = std::move(b);
    return bitmap;
}

Bitmap LoadBitmapFile(std::string_view windowsPath) {
    const std::filesystem::path path = pf::mapPath(windowsPath);
    std::error_code ec;
    // Checked before opening, so a directory is reported as EISDIR instead of depending on what
    // fopen does with one.
    if (std::filesystem::is_directory(path, ec))
        pf::throwFileOpenError(EISDIR, path);
    // fclose runs on every exit, including the throws below.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f)
        pf::throwFileOpenError(errno, path);
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + n);
        // The check runs after each chunk, so at most one 64 KiB chunk beyond the limit is held
        // before the throw.
        if (bytes.size() > kMaxBitmapFile)
            throw InvalidBitmapError();
    }
    if (std::ferror(f.get()))
        pf::throwFileOpenError(errno ? errno : EIO, path);
    return ParseBitmap(std::move(bytes));
}

} // namespace moxe::shared
