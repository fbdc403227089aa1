/*
 * Tests the shared window dressing: ApplySkin reads the skin name from the INI file and hands a
 * skin component a path and an activation; SetButtonGlyphs walks a window's components and gives
 * listed speed buttons the bytes of their icon files; ParseBitmap validates BMP bytes;
 * LoadBitmapFile reports files it cannot open. The fakes below record what the code under test
 * does to them, so each test checks calls and glyphs after the fact. Every test enters the temp
 * root's bin folder first, because the code under test reaches the Skin and Icons folders through
 * relative ".." paths.
 */
#include "platform/io_error.h"
#include "shared/dressing.h"
#include "support/temp_root.h"
#include "text/cp949.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

using namespace moxe;
namespace fs = std::filesystem;

namespace {

// Records each call as text in call order, so a test can check both the path given and that the
// file is set before the skin is switched on.
class RecordingSkin : public shared::SkinComponent {
public:
    void setSkinFile(const std::string& path) override { calls.push_back("file=" + path); }
    void setActive(bool active) override { calls.push_back(active ? "on" : "off"); }
    std::vector<std::string> calls;
};

// glyph stays empty until setGlyph runs, so a test can tell a button that was never given a
// picture from one given any bytes at all.
struct FakeComponent : shared::WindowComponent {
    FakeComponent(std::string n, bool speed) : componentName(std::move(n)), speedButton(speed) {}
    std::string name() const override { return componentName; }
    bool isSpeedButton() const override { return speedButton; }
    void setGlyph(const shared::Bitmap& b) override { glyph = b.fileBytes; }
    std::string componentName;
    bool speedButton;
    std::optional<std::vector<std::uint8_t>> glyph;
};

// component() uses at(), so an index outside 0..componentCount()-1 throws instead of reading past
// the list.
struct FakeWindow : shared::WindowComponents {
    FakeWindow(std::initializer_list<std::pair<const char*, bool>> list) {
        for (auto [n, speed] : list)
            parts.emplace_back(n, speed);
    }
    int componentCount() const override { return static_cast<int>(parts.size()); }
    shared::WindowComponent& component(int i) override { return parts.at(static_cast<size_t>(i)); }
    std::vector<FakeComponent> parts;
};

// A BMP file: BITMAPFILEHEADER + BITMAPINFOHEADER (+ palette) + rows padded to four bytes.
std::vector<std::uint8_t> makeBmp(std::int32_t width, std::int32_t height, std::uint16_t bpp,
                                  std::uint32_t colors = 0, std::uint32_t compression = 0) {
    // Little-endian, low byte first, as BMP header fields are stored; put32 builds on it the same
    // way.
    auto put16 = [](std::vector<std::uint8_t>& v, std::uint32_t x) {
        v.push_back(x & 0xFF);
        v.push_back((x >> 8) & 0xFF);
    };
    auto put32 = [&](std::vector<std::uint8_t>& v, std::uint32_t x) {
        put16(v, x & 0xFFFF);
        put16(v, x >> 16);
    };
    // Depths up to 8 carry a palette of four-byte entries, either the given count or 2^bpp when it
    // is 0: bpp 8 with colors 0 gives 256*4 = 1024 bytes, bpp 1 gives 8.
    std::uint32_t palette = bpp <= 8 ? (colors ? colors : (1u << bpp)) * 4 : 0;
    // Rows are rounded up to whole 32-bit words: width 9 at 1 bpp is (9+31)/32 = 1 word = 4 bytes;
    // width 24 at 24 bpp is (576+31)/32 = 18 words = 72 bytes.
    std::uint32_t stride = ((static_cast<std::uint32_t>(width) * bpp + 31) / 32) * 4;
    // A negative height marks top-down rows, so the magnitude is used: 3 by -5 at 32 bpp is 12*5 =
    // 60 bytes.
    std::uint32_t pixels = stride * static_cast<std::uint32_t>(height < 0 ? -height : height);
    std::uint32_t off = 14 + 40 + palette;
    std::vector<std::uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    put32(b, off + pixels);
    put32(b, 0);
    put32(b, off);
    put32(b, 40);
    put32(b, static_cast<std::uint32_t>(width));
    put32(b, static_cast<std::uint32_t>(height));
    put16(b, 1);
    put16(b, bpp);
    put32(b, compression);
    put32(b, pixels);
    put32(b, 2835);
    put32(b, 2835);
    put32(b, colors);
    put32(b, 0);
    // Fills the pixel rows with 0x7F up to exactly the file size written in the header, so the
    // file is complete unless a test cuts it.
    b.resize(off + pixels, 0x7F);
    return b;
}

std::vector<std::uint8_t> bytesOf(const fs::path& p) {
    std::string s = test::readFile(p);
    return {s.begin(), s.end()};
}

// Relative to the root; the code under test reaches the same folder as ".." from bin.
const fs::path kIcons = fs::path("Icons") / "Blue Icon Pack";

} // namespace

TEST(ApplySkin, AppendsTheIniValueUnchangedAndSwitchesTheSkinOn) {
    // false gives a root without the installation's pictures, which this test does not need.
    test::TempRoot root(false);
    root.enterBin();
    struct Case {
        const char* what;
        std::optional<std::string> ini; // UTF-8; nothing: no INI file
        std::string path;               // UTF-8
    } cases[] = {
        {"a value", "[Skin]\r\nSKIN=abc\r\n", "..\\Skin\\abc"},
        {"any case, blanks trimmed", "[skin]\nskin =  Moxe Blue.qss \n", "..\\Skin\\Moxe Blue.qss"},
        {"a Korean name", "[Skin]\r\nSKIN=파랑.qss\r\n", "..\\Skin\\파랑.qss"},
        {"a file that does not exist", "[Skin]\r\nSKIN=..\\..\\none\r\n", "..\\Skin\\..\\..\\none"},
        {"no key", "[Skin]\r\nOTHER=x\r\n", "..\\Skin\\"},
        {"no section", "[Other]\r\nSKIN=x\r\n", "..\\Skin\\"},
        {"no INI file", std::nullopt, "..\\Skin\\"},
    };
    // The INI is removed at the start of every case so a file from the previous case cannot leak
    // into the "no INI file" case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(root.path() / "Ini" / "MoxeProj.ini");
        if (c.ini)
            test::writeFile(root.path() / "Ini" / "MoxeProj.ini", text::cp949(*c.ini));
        RecordingSkin skin;
        shared::ApplySkin(skin);
        // Always exactly two calls: "..\Skin\" plus the raw value, then "on". A missing key,
        // section or file still switches the skin on with the bare folder, and the value is
        // neither checked for existence nor normalised.
        EXPECT_EQ(skin.calls, (std::vector<std::string>{"file=" + text::cp949(c.path), "on"}));
    }
}

TEST(SetButtonGlyphs, GivesListedSpeedButtonsTheirPictures) {
    test::TempRoot root; // the installation's own pictures
    root.enterBin();
    // Cases: mixed-case names match, non-speed buttons are skipped, btn_Closer shows the whole
    // name must match, and the second btn_Close gets a picture although an earlier component has
    // the same name.
    FakeWindow window{{"pnl_Toolbar", false}, {"btn_Add", true},     {"BTN_UPDATE", true},
                      {"btn_delete", true},   {"Btn_Inquiry", true}, {"btn_Link", true},
                      {"btn_Print", true},    {"btn_Excel", true},   {"btn_query", true},
                      {"btn_Close", false},   {"btn_Closer", true},  {"btn_Next_Inq", true},
                      {"btn_Preview", true},  {"btn_prn_set", true}, {"btn_Close", true}};
    shared::SetButtonGlyphs(window);
    const fs::path icons = root.path() / kIcons;
    const char* expected[] = {nullptr,    "등록.bmp", "수정.bmp",     "삭제.bmp",     "조회.bmp",
                              "연결.bmp", "인쇄.bmp", "엑셀.bmp",     "쿼리.bmp",     nullptr,
                              nullptr,    "닫기.bmp", "미리보기.bmp", "인쇄설정.bmp", "닫기.bmp"};
    // expected[i] lines up with parts[i]; nullptr means no glyph may be set.
    for (size_t i = 0; i < window.parts.size(); ++i) {
        SCOPED_TRACE(window.parts[i].componentName + " #" + std::to_string(i));
        if (!expected[i]) {
            EXPECT_FALSE(window.parts[i].glyph.has_value());
            continue;
        }
        ASSERT_TRUE(window.parts[i].glyph.has_value());
        // Compared byte for byte with the icon file, so the glyph carries the file's bytes
        // unchanged.
        EXPECT_EQ(*window.parts[i].glyph, bytesOf(icons / expected[i]));
    }

    // A window without any listed speed button comes through unchanged.
    FakeWindow plain{{"pnl_Top", false}, {"btn_Topic", true}, {"btn_Close", false}};
    // btn_Topic shares a prefix with no listed name and is ignored, so nothing gets a glyph and
    // nothing is raised.
    shared::SetButtonGlyphs(plain);
    for (const auto& part : plain.parts)
        EXPECT_FALSE(part.glyph.has_value());
}

TEST(SetButtonGlyphs, AMissingIconFolderStopsAtTheFirstListedButton) {
    test::TempRoot root(false);
    root.enterBin();
    // btn_Topic is not listed, so the error arises at btn_Add, the first listed button, and
    // btn_Close after it is never reached.
    FakeWindow window{{"btn_Topic", true}, {"btn_Add", true}, {"btn_Close", true}};
    try {
        shared::SetButtonGlyphs(window);
        ADD_FAILURE() << "no error raised";
    } catch (const platform::FileOpenError& e) {
        // The message names the absolute, normalised path, converted back from UTF-8, followed by
        // the system text for ENOENT.
        const fs::path full =
            fs::absolute(root.bin() / ".." / kIcons / "등록.bmp").lexically_normal();
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + text::fromUtf8(full.string()) +
                                             "\". " + std::strerror(ENOENT));
    }
    for (const auto& part : window.parts)
        EXPECT_FALSE(part.glyph.has_value());
}

TEST(SetButtonGlyphs, ACorruptPictureStopsThereAndEarlierButtonsKeepTheirs) {
    test::TempRoot root;
    root.enterBin();
    const fs::path icons = root.path() / kIcons;
    // 24x24 at 24 bpp is 54 header bytes plus 72*24 = 1728 pixel bytes; cutting 10 leaves the rows
    // short of what the header declares.
    auto bad = makeBmp(24, 24, 24);
    bad.resize(bad.size() - 10); // pixel rows cut short
    test::writeFile(icons / "삭제.bmp", std::string(bad.begin(), bad.end()));
    FakeWindow window{
        {"btn_Add", true}, {"btn_Update", true}, {"btn_Delete", true}, {"btn_Inquiry", true}};
    try {
        shared::SetButtonGlyphs(window);
        ADD_FAILURE() << "no error raised";
    } catch (const shared::InvalidBitmapError& e) {
        EXPECT_STREQ(e.what(), "Bitmap image is not valid");
    }
    // Glyphs are set one button at a time and are not undone: the two loaded before the failure
    // keep theirs, the failing one and the one after get none.
    EXPECT_TRUE(window.parts[0].glyph.has_value());
    EXPECT_TRUE(window.parts[1].glyph.has_value());
    EXPECT_FALSE(window.parts[2].glyph.has_value());
    EXPECT_FALSE(window.parts[3].glyph.has_value());
}

TEST(ParseBitmap, AcceptsBitmapsAndRejectsDamagedFiles) {
    // Both helpers take the vector by value, so each damaged case starts from an intact copy of
    // ok.
    auto withByte = [](std::vector<std::uint8_t> b, size_t at, std::uint8_t v) {
        b[at] = v;
        return b;
    };
    auto cut = [](std::vector<std::uint8_t> b, size_t n) {
        b.resize(n);
        return b;
    };
    // A 12-byte core header: pixel offset 32, width 2, height 1, one plane, 24 bpp, file size 0;
    // the header ends at byte 26, so a gap before the pixels and a zero size field are accepted.
    std::vector<std::uint8_t> core = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 32, 0,  0,
                                      0,   12,  0, 0, 0, 2, 0, 1, 0, 1, 0,  24, 0};
    core.resize(32 + 8, 0); // two pixels of three bytes, padded to eight
    struct Good {
        const char* what;
        std::vector<std::uint8_t> bytes;
        int width, height;
    } good[] = {
        {"24-bit", makeBmp(24, 24, 24), 24, 24},
        {"32-bit top-down", makeBmp(3, -5, 32), 3, 5},
        {"1-bit with palette", makeBmp(9, 2, 1), 9, 2},
        {"8-bit with 16 colours", makeBmp(4, 4, 8, 16), 4, 4},
        {"core header", core, 2, 1},
        {"run-length", cut(makeBmp(4, 4, 8, 0, 1), 14 + 40 + 1024 + 2), 4, 4},
    };
    // Heights come back as magnitudes (the top-down -5 reads as 5) and fileBytes equals the input.
    for (const Good& g : good) {
        SCOPED_TRACE(g.what);
        shared::Bitmap b = shared::ParseBitmap(g.bytes);
        EXPECT_EQ(b.width, g.width);
        EXPECT_EQ(b.height, g.height);
        EXPECT_EQ(b.fileBytes, g.bytes);
    }
    // 1782 bytes: the base that each damaged case below changes in one place.
    const auto ok = makeBmp(24, 24, 24);
    struct Bad {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } bad[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"PNG", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                 0,    0,   0,   1,   0,    0,    0,    1,    8, 2, 0, 0,  0,   0,   0,   0}},
        {"header only", cut(ok, 54)},
        {"pixels cut short", cut(ok, ok.size() - 1)},
        {"unknown header size", withByte(ok, 14, 41)},
        {"header beyond the file", withByte(cut(ok, 30), 14, 40)},
        {"zero width", makeBmp(0, 24, 24)},
        {"huge", makeBmp(100000, 1, 1)},
        {"two planes", withByte(ok, 26, 2)},
        {"7 bits per pixel", withByte(ok, 28, 7)},
        {"JPEG inside", makeBmp(24, 24, 24, 0, 4)},
        {"run-length of 24 bits", makeBmp(24, 24, 24, 0, 1)},
        {"more colours than the depth", makeBmp(4, 4, 1, 3)},
        {"pixels before the header ends", withByte(ok, 10, 20)},
        {"pixels beyond the file", withByte(ok, 12, 0x7F)},
    };
    // The header size sits at byte 14, the pixel offset at bytes 10-13, planes at 26, bits per
    // pixel at 28; "huge" and "more colours" are complete files rejected by their header values
    // alone.
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_THROW(shared::ParseBitmap(b.bytes), shared::InvalidBitmapError);
    }
}

TEST(LoadBitmapFile, NamesTheFileThatCannotBeOpened) {
    test::TempRoot root(false);
    root.enterBin();
    // A folder named folder.bmp, so the second path exists but cannot be opened as a file.
    fs::create_directories(root.path() / "Icons" / "folder.bmp");
    for (const char* path : {"..\\Icons\\none.bmp", "..\\Icons\\folder.bmp"}) {
        SCOPED_TRACE(path);
        try {
            shared::LoadBitmapFile(path);
            ADD_FAILURE() << "no error raised";
        } catch (const platform::FileOpenError& e) {
            // The ".." from bin is resolved away and the path is shown with forward slashes from
            // the root.
            EXPECT_TRUE(std::string(e.what()).starts_with("Cannot open file \"" +
                                                          root.path().string() + "/Icons/"))
                << e.what();
        }
    }
}
