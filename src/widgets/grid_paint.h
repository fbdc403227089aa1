#pragma once
// The cell painting that the windows' grid handlers share: where a cell's text goes, and the
// look of a header cell.
#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>

namespace moxe::widgets {

class GridCanvas;

// Alignment codes of the windows' cell painters.
enum CellAlign { AlignLeftCode = 0, AlignCenterCode = 1, AlignRightCode = 2 };

// The top-left corner of a text `textWidth` x `textHeight` in `cell` (without grid lines),
// with Left, Top the cell's first pixel and Right, Bottom one past its last:
//  y = Bottom + (Top - Bottom - textHeight) / 2;
//  x = Left + (Right - Left - textWidth) / 2 for code 1, Right - textWidth - 5 for code 2,
//      Left + 5 for any other code; divisions truncate toward zero.
QPoint cellTextOrigin(const QRect& cell, int textWidth, int textHeight, int alignCode);

// Fills `cell` with `canvas.brushColor` and writes `text` at cellTextOrigin in the canvas's
// font colour.
void drawAlignedCell(GridCanvas& canvas, const QRect& cell, const QString& text, int alignCode);

// A header cell: button-face fill and black text centred both ways on one line, clipped to
// the cell, whatever the row's selection. `buttonFace` is the system's button-face colour.
void drawHeaderCell(GridCanvas& canvas, const QRect& cell, const QString& text,
                    const QColor& buttonFace);

} // namespace moxe::widgets
