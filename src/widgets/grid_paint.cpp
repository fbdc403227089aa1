/*
 * Works out where a cell's text goes and paints cells through a GridCanvas, using its brush and
 * font colours. Header cells use the canvas's painter directly so they can be clipped and centred.
 */
#include "widgets/grid_paint.h"

#include "widgets/string_grid.h"

#include <QPainter>

namespace moxe::widgets {

QPoint cellTextOrigin(const QRect& cell, int textWidth, int textHeight, int alignCode) {
    const int left = cell.x();
    const int top = cell.y();
    const int right = cell.x() + cell.width();
    const int bottom = cell.y() + cell.height();
    // Integer division centres the text: top 10, bottom 30, height 14 gives 30 + (-34 / 2) = 13.
    // For height 13 it gives 30 + (-33 / 2) = 14, so the odd pixel falls above the text.
    const int y = bottom + (top - bottom - textHeight) / 2;
    // Code 0 and any unknown code get a 5-pixel left indent.
    int x = left + 5;
    if (alignCode == AlignCenterCode)
        x = left + (right - left - textWidth) / 2;
    else if (alignCode == AlignRightCode)
        x = right - textWidth - 5;
    return {x, y};
}

void drawAlignedCell(GridCanvas& canvas, const QRect& cell, const QString& text, int alignCode) {
    const QPoint at =
        cellTextOrigin(cell, canvas.textWidth(text), canvas.textHeight(text), alignCode);
    canvas.fillRect(cell);
    canvas.textOut(at.x(), at.y(), text);
}

void drawHeaderCell(GridCanvas& canvas, const QRect& cell, const QString& text,
                    const QColor& buttonFace) {
    canvas.brushColor = buttonFace;
    canvas.fontColor = Qt::black;
    canvas.fillRect(cell);
    QPainter& p = canvas.painter();
    // save and restore keep this cell's clip and pen out of the cells painted after it.
    p.save();
    p.setClipRect(cell, Qt::IntersectClip);
    p.setPen(canvas.fontColor);
    p.drawText(cell, Qt::AlignCenter | Qt::TextSingleLine, text);
    p.restore();
}

} // namespace moxe::widgets
