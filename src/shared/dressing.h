#pragma once
// Window dressing: the skin named in the INI file and the toolbar pictures of the common icon
// folder. The windows adapt their Qt controls to the small interfaces below, so this code
// stays free of Qt. Paths are relative to the working directory, which the program never
// changes. Texts are CP949 bytes.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace moxe::shared {

// The skin engine as the program sees it: a skin file path and an active switch.
class SkinComponent {
public:
    virtual ~SkinComponent() = default;
    // A Windows path (CP949), e.g. "..\Skin\moxe.qss"; the engine maps it itself.
    virtual void setSkinFile(const std::string& windowsPath) = 0;
    virtual void setActive(bool active) = 0;
};

// A picture file that passed the bitmap check: its bytes as read and its size in pixels.
struct Bitmap {
    std::vector<std::uint8_t> fileBytes;
    int width = 0;
    int height = 0;
};

// "Bitmap image is not valid".
class InvalidBitmapError : public std::runtime_error {
public:
    InvalidBitmapError() : std::runtime_error("Bitmap image is not valid") {}
};

// One component a window owns, in the window's component order.
class WindowComponent {
public:
    virtual ~WindowComponent() = default;
    // The component's name as laid out (e.g. "btn_Inquiry").
    virtual std::string name() const = 0;
    // True only for a flat toolbar speed button.
    virtual bool isSpeedButton() const = 0;
    // Gives the button its own copy of the picture; caption, state and size stay unchanged.
    virtual void setGlyph(const Bitmap& bitmap) = 0;
};

// The components a window owns, in the order of its layout description.
class WindowComponents {
public:
    virtual ~WindowComponents() = default;
    virtual int componentCount() const = 0;
    virtual WindowComponent& component(int index) = 0;
};

// Points the skin component at "..\Skin\" + the value of [Skin] SKIN of "..\Ini\MoxeProj.ini"
// (empty when missing, used unchanged) and switches it on. Never raises, shows nothing.
void ApplySkin(SkinComponent& skin);

// Gives every speed button whose name (in capitals) is in the glyph table its picture from
// ".\..\Icons\Blue Icon Pack\". A picture that cannot be opened raises platform::FileOpenError
// ("Cannot open file ..."), one that is not a bitmap InvalidBitmapError; buttons visited before
// keep their new pictures, the failing one and those after keep theirs.
void SetButtonGlyphs(WindowComponents& window);

// The picture file of the glyph table for a component name compared in capitals (CP949
// Windows path), or empty when the name is not in the table.
std::string GlyphFileFor(std::string_view componentName);

// Checks the bytes of a BMP file (Windows bitmap, any of the usual header kinds). Raises
// InvalidBitmapError when the header, size or pixel data are not those of a bitmap.
Bitmap ParseBitmap(std::vector<std::uint8_t> fileBytes);

// Reads and checks a picture file given by its Windows path. Raises platform::FileOpenError
// when it cannot be opened or read, InvalidBitmapError when it is not a bitmap.
Bitmap LoadBitmapFile(std::string_view windowsPath);

} // namespace moxe::shared
