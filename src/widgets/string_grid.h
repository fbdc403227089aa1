#pragma once
// A grid of text cells with a fixed header row and a fixed label column that stay in place
// while the rest scrolls, as the windows' statistics and survey lists need it. Cells are CP949
// text addressed (column, row) from 0, fixed cells included. The fixed row and column are
// shown in the table view's headers; the cells of the fixed area and of the body are painted
// alike, by the window's cell-paint handler when one is set.
#include "shared/excel_export.h"

#include <QColor>
#include <QTableView>

#include <functional>
#include <string>
#include <string_view>

class QPainter;

namespace moxe::widgets {

class GridModel;
class GridHeader;
class GridCorner;
class StringGrid;

// The state of a cell being painted.
struct GridCellState {
    bool selected = false; // in a selected row (never for a fixed cell)
    bool focused = false;  // the current cell while the grid has the focus
    bool fixed = false;    // in the fixed row or the fixed column
};

// What a cell-paint handler draws with: the painter, already clipped to the cell and set to
// the grid's font, and the colours the grid chose for the cell's state.
class GridCanvas {
public:
    GridCanvas(QPainter& painter, QColor brush, QColor font)
        : brushColor(brush), fontColor(font), painter_(painter) {}

    QPainter& painter() const { return painter_; }
    // Fills `rect` with brushColor.
    void fillRect(const QRect& rect) const;
    // Writes `text` in fontColor with its top-left corner at (x, y), on one line.
    void textOut(int x, int y, const QString& text) const;
    int textWidth(const QString& text) const;
    // The height of a line of the grid's font (the same for every text).
    int textHeight(const QString& text) const;

    QColor brushColor; // fixed colour, highlight for a selected row, window colour otherwise
    QColor fontColor;  // text colour, highlighted text for a selected row

private:
    QPainter& painter_;
};

// Called for each cell the grid paints, after the grid's own drawing of the cell (filled
// with brushColor, text at Left+2, Top+2); the handler paints over it through grid.Canvas().
// `rect` is the cell without its grid lines, in the painter's coordinates.
using DrawCellHandler =
    std::function<void(StringGrid& grid, int col, int row, const QRect& rect, GridCellState state)>;

class StringGrid : public QTableView, public shared::GridCells {
    Q_OBJECT
public:
    // One row and one column, neither fixed; rows 21 pixels high, columns 64 wide; whole-row
    // and range selection; no editing.
    explicit StringGrid(QWidget* parent = nullptr);
    ~StringGrid() override;

    int RowCount() const;
    // At least 1 (smaller values count as 1). Lowering the count to the number of fixed rows
    // or below first lowers the fixed rows to one less than the new count: a grid keeps
    // fewer fixed rows than rows. Rows that fall away lose their texts; new rows are empty.
    void setRowCount(int rows);
    int ColCount() const;
    // The same rules as setRowCount, for columns and fixed columns.
    void setColCount(int cols);

    int FixedRows() const;
    // 0 or 1, and below RowCount; anything else raises std::invalid_argument.
    void setFixedRows(int rows);
    int FixedCols() const;
    // 0 or 1, and below ColCount; anything else raises std::invalid_argument.
    void setFixedCols(int cols);

    // The text of a cell (CP949). Raises std::out_of_range outside the counts.
    std::string Cells(int col, int row) const;
    void setCells(int col, int row, std::string_view cp949);
    // The same text as shown.
    QString cellText(int col, int row) const;
    // shared::GridCells: the export reads the cells through this.
    std::string cell(int col, int row) const override { return Cells(col, row); }

    // A column's width in pixels, or -1 for a hidden column. Setting -1 (any negative width)
    // hides the column; setting a width shows it again.
    int ColWidths(int col) const;
    void setColWidths(int col, int width);
    // A row's height in pixels, or -1 for a hidden row; negative heights hide the row.
    int RowHeights(int row) const;
    void setRowHeights(int row, int height);
    // The height of rows added from now on (21 unless changed).
    int DefaultRowHeight() const { return defaultRowHeight_; }
    void setDefaultRowHeight(int height);

    // The current row and column, fixed cells counted (the first row and column below the
    // fixed ones when nothing is current).
    int Row() const;
    int Col() const;
    // Makes `row` current and the only selected row. Raises std::out_of_range for a fixed
    // row or a row outside the count.
    void setRow(int row);
    // The rows of the selection (grid rows, ascending).
    std::vector<int> selectedRows() const;

    // The rectangle of a cell without its grid lines, in the grid's own coordinates; empty
    // when the cell is hidden. Cells scrolled out of view lie outside the widget.
    QRect CellRect(int col, int row) const;

    // The handler that paints each cell; none paints the default look only.
    void setDrawCellHandler(DrawCellHandler handler);
    // The canvas of the cell being painted. Only valid inside the cell-paint handler; raises
    // std::logic_error elsewhere.
    GridCanvas& Canvas() const;

signals:
    // A double-click on a cell of the body or of the fixed column (that row is current).
    void dblClicked();

protected:
    void updateGeometries() override;

private:
    friend class GridHeader;
    friend class GridCorner;
    friend class GridDelegate;

    // The painting of one cell, fixed or not: default look, handler, raised edge of a fixed
    // cell. `rect` excludes the grid lines.
    void paintCell(QPainter& painter, const QRect& rect, int col, int row, GridCellState state);
    QColor gridLineColor() const;
    void checkCell(int col, int row) const;
    void applyFixedRowHeight();
    void applyFixedColWidth();
    void relayout();

    // The view's own sizing works on model rows and columns; the grid's counts include the
    // fixed ones, so these stay out of reach.
    using QTableView::columnWidth;
    using QTableView::rowHeight;
    using QTableView::selectRow;
    using QTableView::setColumnWidth;
    using QTableView::setRowHeight;

    GridModel* model_ = nullptr;
    GridHeader* topHeader_ = nullptr;
    GridHeader* leftHeader_ = nullptr;
    GridCorner* corner_ = nullptr;
    DrawCellHandler drawCell_;
    GridCanvas* canvas_ = nullptr;
    int defaultRowHeight_ = 21;
    int fixedRowHeight_ = 21; // height of row 0 while it is fixed (-1 hidden)
    int fixedColWidth_ = 64;  // width of column 0 while it is fixed (-1 hidden)
    bool paintErrorReported_ = false;
};

} // namespace moxe::widgets
