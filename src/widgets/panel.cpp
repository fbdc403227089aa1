/*
 * Draws framed panels: an outer bevel, then an inner bevel inside it, each one pixel wide, then
 * the caption centred in what is left. Each setter calls update, so any change repaints. Banner
 * instead relies on a style sheet of its own.
 */
#include "widgets/panel.h"

#include "widgets/qt_text.h"

#include <QPainter>

namespace moxe::widgets {
namespace {

// One pixel of bevel around `r`; returns the rectangle inside it.
QRect drawBevel(QPainter& p, const QRect& r, Panel::Bevel bevel, const QPalette& pal) {
    // Bevel::None takes no pixel, so a caption still gets the whole rectangle.
    if (bevel == Panel::Bevel::None)
        return r;
    const QColor light = pal.color(QPalette::Light);
    const QColor dark = pal.color(QPalette::Dark);
    const bool raised = bevel == Panel::Bevel::Raised;
    // Raised puts the light colour on the top and left edges and the dark colour on the bottom and
    // right; Lowered swaps them.
    p.setPen(raised ? light : dark);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(raised ? dark : light);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    // QRect's right and bottom are its last pixels, so each bevel shrinks it by one pixel per
    // side.
    return r.adjusted(1, 1, -1, -1);
}

} // namespace

Panel::Panel(QWidget* parent) : QFrame(parent) {
    // Qt fills the window colour before paintEvent runs, and paintEvent itself never fills.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
}

void Panel::setBevelOuter(Bevel bevel) {
    outer_ = bevel;
    update();
}

void Panel::setBevelInner(Bevel bevel) {
    inner_ = bevel;
    update();
}

void Panel::setCaption(std::string_view cp949) {
    caption_ = toQ(cp949);
    update();
}

void Panel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // With both bevels on a 100x20 panel, the caption gets the 96x16 rectangle at (2, 2).
    QRect r = rect();
    r = drawBevel(p, r, outer_, palette());
    r = drawBevel(p, r, inner_, palette());
    if (!caption_.isEmpty()) {
        // A disabled panel draws its caption in the disabled text colour.
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                 QPalette::WindowText));
        p.setFont(font());
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, caption_);
    }
}

Banner::Banner(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    // A style sheet of its own, so that an application-wide skin leaves the banner's colours.
    setStyleSheet(QStringLiteral("background-color: #000080; color: #ffffff;"));
}

void Banner::setCaption(std::string_view cp949) {
    setText(toQ(cp949));
}

} // namespace moxe::widgets
