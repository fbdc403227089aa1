/*
 * A flat tool button with its text under the icon that never takes focus. setGlyph cuts a strip
 * image into square frames: the first is Normal, the second Disabled, the third Active. Each
 * frame's bottom-left pixel colour turns transparent.
 */
#include "widgets/speed_button.h"

#include "widgets/qt_text.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace moxe::widgets {
namespace {

QPixmap transparentGlyph(const QImage& glyph) {
    QImage image = glyph.convertToFormat(QImage::Format_ARGB32);
    // The colour of the bottom-left pixel is the transparency key, and every pixel of that exact
    // colour becomes fully transparent.
    const QRgb key = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == key)
                line[x] = qRgba(0, 0, 0, 0);
    }
    return QPixmap::fromImage(image);
}

} // namespace

SpeedButton::SpeedButton(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setFocusPolicy(Qt::NoFocus);
}

void SpeedButton::setCaption(std::string_view cp949) {
    setText(toQ(cp949));
}

void SpeedButton::setGlyph(const QImage& picture) {
    // This check also keeps w % h below from dividing by zero.
    if (picture.isNull() || picture.height() <= 0) {
        setIcon(QIcon());
        numGlyphs_ = 0;
        return;
    }
    const int w = picture.width();
    const int h = picture.height();
    // A 64x16 strip gives 4 frames 16 wide. A 40x16 strip is not a whole number of squares, and an
    // 80x16 strip has more than 4, so each is used whole as one glyph.
    int count = (w % h == 0) ? w / h : 1;
    if (count < 1 || count > 4)
        count = 1;
    const int glyphWidth = w / count;
    QIcon icon;
    icon.addPixmap(transparentGlyph(picture.copy(0, 0, glyphWidth, h)), QIcon::Normal);
    if (count >= 2)
        icon.addPixmap(transparentGlyph(picture.copy(glyphWidth, 0, glyphWidth, h)),
                       QIcon::Disabled);
    // A fourth frame counts in numGlyphs_ but no icon mode is given to it.
    if (count >= 3)
        icon.addPixmap(transparentGlyph(picture.copy(2 * glyphWidth, 0, glyphWidth, h)),
                       QIcon::Active);
    setIcon(icon);
    setIconSize(QSize(glyphWidth, h));
    numGlyphs_ = count;
}

} // namespace moxe::widgets
