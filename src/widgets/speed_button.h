#pragma once
// The toolbar's flat speed button: picture above caption, no keyboard focus, raised only
// under the mouse.
#include <QToolButton>

#include <string_view>

class QImage;

namespace moxe::widgets {

class SpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit SpeedButton(QWidget* parent = nullptr);

    // Sets the caption (CP949).
    void setCaption(std::string_view cp949);

    // Takes a glyph picture. As toolbar bitmaps are drawn, the colour of the bottom-left pixel
    // is the transparent colour, and a picture whose width is 2, 3 or 4 times its height
    // holds that many glyphs side by side: normal, disabled, pressed, down. Without a
    // disabled glyph the disabled look is derived from the normal one. A null image removes
    // the glyph.
    void setGlyph(const QImage& picture);
    // The number of glyphs in the last picture set (0 without one).
    int numGlyphs() const { return numGlyphs_; }

private:
    int numGlyphs_ = 0;
};

} // namespace moxe::widgets
