/*
 * Lays out panels left to right, with a gap between them and above them. Each panel keeps its
 * CP949 text alongside its converted form, and each is painted as a sunken frame holding one
 * clipped line of text. Index checks go through panel(), which throws for any index outside the
 * list.
 */
#include "widgets/status_bar.h"

#include "widgets/qt_text.h"

#include <QPainter>

#include <algorithm>
#include <stdexcept>

namespace moxe::widgets {
namespace {
constexpr int kGap = 2; // between panels, and above them
} // namespace

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
}

void StatusBar::addPanel(int width, Qt::Alignment alignment) {
    // A negative width becomes 0.
    panels_.push_back({width < 0 ? 0 : width, alignment, {}, {}});
    update();
}

const StatusBar::PanelData& StatusBar::panel(int index) const {
    if (index < 0 || index >= panelCount())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return panels_[static_cast<size_t>(index)];
}

void StatusBar::setPanelText(int index, std::string_view cp949) {
    // Called only for its range check, which throws before anything is changed.
    panel(index);
    PanelData& p = panels_[static_cast<size_t>(index)];
    p.text = std::string(cp949);
    // Converted once here, so painting never converts the text again.
    p.shown = toQ(cp949);
    update(panelRect(index));
}

std::string StatusBar::panelText(int index) const {
    return panel(index).text;
}
QString StatusBar::panelDisplayText(int index) const {
    return panel(index).shown;
}
int StatusBar::panelWidth(int index) const {
    return panel(index).width;
}
Qt::Alignment StatusBar::panelAlignment(int index) const {
    return panel(index).alignment;
}

QRect StatusBar::panelRect(int index) const {
    panel(index);
    int x = 0;
    for (int i = 0; i < index; ++i)
        x += panels_[static_cast<size_t>(i)].width + kGap;
    int w = panels_[static_cast<size_t>(index)].width;
    if (index == panelCount() - 1)
        w = std::max(w, width() - x);
    return QRect(x, kGap, w, height() - kGap);
}

void StatusBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    for (int i = 0; i < panelCount(); ++i) {
        const QRect r = panelRect(i);
        if (r.width() <= 0 || r.height() <= 0)
            continue;
        // Dark top and left edges with light bottom and right ones give the sunken frame.
        p.setPen(dark);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(light);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        const PanelData& d = panels_[static_cast<size_t>(i)];
        if (d.shown.isEmpty())
            continue;
        p.setPen(palette().color(QPalette::WindowText));
        const QRect inner = r.adjusted(3, 1, -3, -1);
        p.save();
        // Clipped just inside the frame so long text cannot overwrite its edges; the text itself
        // is inset 3 pixels on each side.
        p.setClipRect(r.adjusted(1, 1, -1, -1));
        p.drawText(inner, static_cast<int>(d.alignment | Qt::AlignVCenter) | Qt::TextSingleLine,
                   d.shown);
        p.restore();
    }
}

} // namespace moxe::widgets
