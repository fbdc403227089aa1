/*
 * Shows a text grid on a QTableView whose model rows and columns exclude the fixed ones. The top
 * GridHeader paints the fixed row, the left one the fixed column, GridCorner cell (0, 0) and
 * GridDelegate the body. Each turns its section or model index into grid coordinates by adding the
 * fixed counts, then hands the cell to StringGrid::paintCell. That draws the default look and runs
 * the cell-paint handler, whose GridCanvas is reachable through Canvas() only during the call. The
 * fixed row's height and fixed column's width are held by the grid and become the headers'
 * breadth.
 */
#include "widgets/string_grid.h"

#include "platform/dialogs.h"
#include "widgets/grid_model.h"
#include "widgets/qt_text.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <stdexcept>

namespace moxe::widgets {

// ---- canvas ----

void GridCanvas::fillRect(const QRect& rect) const {
    painter_.fillRect(rect, brushColor);
}

void GridCanvas::textOut(int x, int y, const QString& text) const {
    if (text.isEmpty())
        return;
    painter_.setPen(fontColor);
    // drawText takes a baseline, so adding the ascent puts the top of the text at y.
    painter_.drawText(x, y + painter_.fontMetrics().ascent(), text);
}

int GridCanvas::textWidth(const QString& text) const {
    return painter_.fontMetrics().horizontalAdvance(text);
}

// The text is ignored: every line of the grid's font has the same height.
int GridCanvas::textHeight(const QString&) const {
    return painter_.fontMetrics().height();
}

// ---- the parts of the view that show fixed cells ----

// A header of the table view painting the grid's fixed row (horizontal) or fixed column
// (vertical) as grid cells.
class GridHeader : public QHeaderView {
public:
    GridHeader(Qt::Orientation orientation, StringGrid* grid)
        : QHeaderView(orientation, grid), grid_(grid) {}

    // The header's breadth is fixed by the grid (the fixed row's height, the fixed column's
    // width): measuring every section's text in a bold font, as a header's size hint does,
    // would only cost start-up time.
    QSize sizeHint() const override {
        // length() is the sum of the section sizes; the breadth is the minimum that setFixedHeight
        // or setFixedWidth pinned in applyFixedRowHeight and applyFixedColWidth.
        return orientation() == Qt::Horizontal ? QSize(length(), minimumHeight())
                                               : QSize(minimumWidth(), length());
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QHeaderView::paintEvent(event);
        // Past the last row (or column) the grid shows its own colour, as the body does.
        const int end = length() - offset();
        const QRect area = viewport()->rect();
        const QRect rest = orientation() == Qt::Horizontal
                               ? QRect(end, 0, area.width() - end, area.height())
                               : QRect(0, end, area.width(), area.height() - end);
        if (rest.isValid()) {
            QPainter painter(viewport());
            painter.fillRect(rest, grid_->palette().color(QPalette::Base));
        }
    }
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        if (!painter || !rect.isValid())
            return;
        // In the top header the row stays 0 and the section becomes a grid column: with one fixed
        // column, section 0 is grid column 1. The left header maps sections to rows the same way.
        int col = 0;
        int row = 0;
        if (orientation() == Qt::Horizontal)
            col = logicalIndex + grid_->FixedCols();
        else
            row = logicalIndex + grid_->FixedRows();
        // Leaves one pixel at the right and bottom for grid lines, drawn afterwards in the table's
        // grid-line colour so header cells line up with body cells.
        const int line = grid_->showGrid() ? 1 : 0;
        grid_->paintCell(*painter, rect.adjusted(0, 0, -line, -line), col, row,
                         GridCellState{false, false, true});
        if (line) {
            painter->setPen(grid_->gridLineColor());
            painter->drawLine(rect.topRight(), rect.bottomRight());
            painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        }
    }

private:
    StringGrid* grid_;
};

// Cell (0, 0) where the fixed row meets the fixed column. Dragging its right edge sizes
// column 0, as dragging a border in the header sizes the other columns.
class GridCorner : public QWidget {
public:
    // A child of the grid rather than of a header; updateGeometries places it where the two
    // headers meet.
    explicit GridCorner(StringGrid* grid) : QWidget(grid), grid_(grid) {
        setObjectName(QStringLiteral("corner"));
        // Tracking delivers move events with no button pressed, so the cursor can change near the
        // edge.
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect r = rect();
        const int line = grid_->showGrid() ? 1 : 0;
        grid_->paintCell(painter, r.adjusted(0, 0, -line, -line), 0, 0,
                         GridCellState{false, false, true});
        if (line) {
            painter.setPen(grid_->gridLineColor());
            painter.drawLine(r.topRight(), r.bottomRight());
            painter.drawLine(r.bottomLeft(), r.bottomRight());
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && nearEdge(e->position().toPoint().x())) {
            dragStart_ = static_cast<int>(e->globalPosition().x());
            // ColWidths returns -1 for a hidden column, clamped here to 0 as the drag's starting
            // width.
            startWidth_ = std::max(0, grid_->ColWidths(0));
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // dragStart_ holds the press position while dragging and -1 otherwise.
        if (dragStart_ >= 0) {
            const int dx = static_cast<int>(e->globalPosition().x()) - dragStart_;
            // Example: starting at 64 and moving 80 pixels left gives max(0, -16) = 0. The width
            // never goes negative, so dragging never hides the column.
            grid_->setColWidths(0, std::max(0, startWidth_ + dx));
            return;
        }
        setCursor(nearEdge(e->position().toPoint().x()) ? Qt::SplitHCursor : Qt::ArrowCursor);
    }
    void mouseReleaseEvent(QMouseEvent*) override { dragStart_ = -1; }

private:
    // The rightmost 4 pixels and beyond; in a 64-pixel corner, x from 60 on.
    bool nearEdge(int x) const { return x >= width() - 4; }

    StringGrid* grid_;
    int dragStart_ = -1;
    int startWidth_ = 0;
};

class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(StringGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        GridCellState state;
        state.selected = option.state.testFlag(QStyle::State_Selected);
        state.focused = option.state.testFlag(QStyle::State_HasFocus);
        // Model indices exclude the fixed cells, so the fixed counts are added; fixed stays false
        // for body cells.
        grid_->paintCell(*painter, option.rect, index.column() + grid_->FixedCols(),
                         index.row() + grid_->FixedRows(), state);
    }

private:
    StringGrid* grid_;
};

// ---- the grid ----

StringGrid::StringGrid(QWidget* parent) : QTableView(parent) {
    model_ = new GridModel(this);
    corner_ = new GridCorner(this);
    corner_->hide();
    topHeader_ = new GridHeader(Qt::Horizontal, this);
    leftHeader_ = new GridHeader(Qt::Vertical, this);
    setHorizontalHeader(topHeader_);
    setVerticalHeader(leftHeader_);
    setModel(model_);
    setItemDelegate(new GridDelegate(this));

    // A minimum of 0 lets columns be sized down to nothing without being hidden.
    topHeader_->setMinimumSectionSize(0);
    topHeader_->setDefaultSectionSize(64);
    // Users may drag column borders in the top header; row heights change only through code.
    topHeader_->setSectionResizeMode(QHeaderView::Interactive);
    topHeader_->setStretchLastSection(false);
    // Clicking a column section selects nothing.
    topHeader_->setSectionsClickable(false);
    topHeader_->setHighlightSections(false);
    leftHeader_->setMinimumSectionSize(0);
    leftHeader_->setDefaultSectionSize(defaultRowHeight_);
    leftHeader_->setSectionResizeMode(QHeaderView::Fixed);
    // Clicking a left-header cell selects its row and can report a double-click.
    leftHeader_->setSectionsClickable(true);
    leftHeader_->setHighlightSections(false);
    applyFixedRowHeight();
    applyFixedColWidth();

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setShowGrid(true);
    setCornerButtonEnabled(false);

    // The headers and the corner paint the fixed cells outside the table's viewport, so this
    // callback repaints them explicitly.
    model_->onFixedCellsChanged = [this] {
        topHeader_->viewport()->update();
        leftHeader_->viewport()->update();
        corner_->update();
    };
    connect(this, &QAbstractItemView::doubleClicked, this, [this] { emit dblClicked(); });
    // Double-clicks on a body cell and on a fixed-column cell in the left header both emit
    // dblClicked.
    connect(leftHeader_, &QHeaderView::sectionDoubleClicked, this, [this] { emit dblClicked(); });
}

StringGrid::~StringGrid() = default;

int StringGrid::RowCount() const {
    return model_->gridRows();
}
int StringGrid::ColCount() const {
    return model_->gridCols();
}
int StringGrid::FixedRows() const {
    return model_->fixedRows();
}
int StringGrid::FixedCols() const {
    return model_->fixedCols();
}

void StringGrid::setRowCount(int rows) {
    rows = std::max(1, rows);
    if (rows == RowCount())
        return;
    // The fixed count must stay below the row count, and setFixedRows checks against the current
    // count, so it is lowered first. With one fixed row, setRowCount(1) calls setFixedRows(0)
    // before the model shrinks.
    if (rows <= FixedRows())
        setFixedRows(rows - 1);
    model_->resize(rows, ColCount());
}

void StringGrid::setColCount(int cols) {
    cols = std::max(1, cols);
    if (cols == ColCount())
        return;
    if (cols <= FixedCols())
        setFixedCols(cols - 1);
    model_->resize(RowCount(), cols);
}

void StringGrid::setFixedRows(int rows) {
    if (rows < 0 || rows > 1)
        throw std::invalid_argument("A grid keeps at most one fixed row");
    if (rows >= RowCount())
        throw std::invalid_argument("Fixed row count must be less than row count");
    const int old = FixedRows();
    if (rows == old)
        return;
    if (rows < old) {
        // The header row becomes the first body row, keeping its height.
        const int height = fixedRowHeight_;
        model_->setFixed(rows, FixedCols());
        if (height < 0)
            leftHeader_->hideSection(0);
        else
            leftHeader_->resizeSection(0, height);
    } else {
        // Fixing: before the change RowHeights(0) still reads body section 0 (or -1 if hidden);
        // afterwards it would return fixedRowHeight_. A body row 30 pixels high becomes a fixed
        // row 30 high.
        const int height = RowHeights(0);
        model_->setFixed(rows, FixedCols());
        fixedRowHeight_ = height;
    }
    applyFixedRowHeight();
}

void StringGrid::setFixedCols(int cols) {
    if (cols < 0 || cols > 1)
        throw std::invalid_argument("A grid keeps at most one fixed column");
    if (cols >= ColCount())
        throw std::invalid_argument("Fixed column count must be less than column count");
    const int old = FixedCols();
    if (cols == old)
        return;
    // Mirrors setFixedRows for column 0 and the top header's section 0.
    if (cols < old) {
        const int width = fixedColWidth_;
        model_->setFixed(FixedRows(), cols);
        if (width < 0)
            topHeader_->hideSection(0);
        else
            topHeader_->resizeSection(0, width);
    } else {
        const int width = ColWidths(0);
        model_->setFixed(FixedRows(), cols);
        fixedColWidth_ = width;
    }
    applyFixedColWidth();
}

void StringGrid::checkCell(int col, int row) const {
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount())
        throw std::out_of_range("Grid index out of range");
}

std::string StringGrid::Cells(int col, int row) const {
    checkCell(col, row);
    return model_->cell(col, row);
}

void StringGrid::setCells(int col, int row, std::string_view cp949) {
    checkCell(col, row);
    model_->setCell(col, row, std::string(cp949));
}

QString StringGrid::cellText(int col, int row) const {
    return toQ(Cells(col, row));
}

int StringGrid::ColWidths(int col) const {
    // Row 0 always exists because the count is at least 1, so only the column is really checked.
    checkCell(col, 0);
    if (col < FixedCols())
        return fixedColWidth_;
    // Example: with one fixed column, grid column 3 is section 2.
    const int section = col - FixedCols();
    return topHeader_->isSectionHidden(section) ? -1 : topHeader_->sectionSize(section);
}

void StringGrid::setColWidths(int col, int width) {
    checkCell(col, 0);
    if (col < FixedCols()) {
        // Any negative width becomes -1, which makes applyFixedColWidth hide the left header.
        fixedColWidth_ = width < 0 ? -1 : width;
        applyFixedColWidth();
        return;
    }
    const int section = col - FixedCols();
    if (width < 0) {
        topHeader_->hideSection(section);
        return;
    }
    // A non-negative width shows a hidden column again before sizing it.
    if (topHeader_->isSectionHidden(section))
        topHeader_->showSection(section);
    topHeader_->resizeSection(section, width);
}

int StringGrid::RowHeights(int row) const {
    checkCell(0, row);
    if (row < FixedRows())
        return fixedRowHeight_;
    const int section = row - FixedRows();
    return leftHeader_->isSectionHidden(section) ? -1 : leftHeader_->sectionSize(section);
}

void StringGrid::setRowHeights(int row, int height) {
    checkCell(0, row);
    if (row < FixedRows()) {
        // Same normalisation; the header is re-applied only on a change, since applying relays out
        // the grid.
        const int h = height < 0 ? -1 : height;
        if (h != fixedRowHeight_) {
            fixedRowHeight_ = h;
            applyFixedRowHeight();
        }
        return;
    }
    const int section = row - FixedRows();
    if (height < 0) {
        leftHeader_->hideSection(section);
        return;
    }
    if (leftHeader_->isSectionHidden(section))
        leftHeader_->showSection(section);
    if (leftHeader_->sectionSize(section) != height)
        leftHeader_->resizeSection(section, height);
}

void StringGrid::setDefaultRowHeight(int height) {
    defaultRowHeight_ = std::max(0, height);
    leftHeader_->setDefaultSectionSize(defaultRowHeight_);
}

void StringGrid::applyFixedRowHeight() {
    // The top header carries the fixed row. It is shown only when there is a fixed row whose
    // height is not -1, and then pinned to that height.
    const bool shown = FixedRows() > 0 && fixedRowHeight_ >= 0;
    if (shown)
        topHeader_->setFixedHeight(fixedRowHeight_);
    topHeader_->setVisible(shown);
    relayout();
}

void StringGrid::applyFixedColWidth() {
    // The left header likewise carries the fixed column at fixedColWidth_.
    const bool shown = FixedCols() > 0 && fixedColWidth_ >= 0;
    if (shown)
        leftHeader_->setFixedWidth(fixedColWidth_);
    leftHeader_->setVisible(shown);
    relayout();
}

void StringGrid::relayout() {
    // A hidden grid is laid out when it is shown; laying it out for every change before that
    // only costs start-up time.
    if (!isVisible())
        return;
    // Re-places the headers and the corner after a size or visibility change.
    updateGeometries();
    viewport()->update();
}

int StringGrid::Row() const {
    const QModelIndex current = currentIndex();
    // Model indices exclude fixed cells: with one fixed row, model row 4 is grid row 5, and having
    // no current index counts as model row 0.
    return (current.isValid() ? current.row() : 0) + FixedRows();
}

int StringGrid::Col() const {
    const QModelIndex current = currentIndex();
    return (current.isValid() ? current.column() : 0) + FixedCols();
}

void StringGrid::setRow(int row) {
    // Fixed rows can never be current.
    if (row < FixedRows() || row >= RowCount())
        throw std::out_of_range("Grid index out of range");
    const QModelIndex index = model_->index(row - FixedRows(), Col() - FixedCols());
    // Clears the old selection and selects the whole row, keeping the current column.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
}

std::vector<int> StringGrid::selectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(index.row() + FixedRows());
    // Sorted so callers get ascending rows whatever order the selection model reports.
    std::sort(rows.begin(), rows.end());
    return rows;
}

QRect StringGrid::CellRect(int col, int row) const {
    checkCell(col, row);
    int x = 0, w = 0, y = 0, h = 0;
    if (col < FixedCols()) {
        // A fixed-column cell covers the left header's area, taken from the header's position
        // within the grid.
        if (leftHeader_->isHidden())
            return {};
        x = leftHeader_->x();
        w = leftHeader_->width();
    } else {
        const int section = col - FixedCols();
        if (topHeader_->isSectionHidden(section))
            return {};
        // Body positions are relative to the viewport, shifted by the viewport's place in the
        // grid; columns scrolled out of view get positions outside it.
        x = viewport()->x() + columnViewportPosition(section);
        w = topHeader_->sectionSize(section);
    }
    if (row < FixedRows()) {
        if (topHeader_->isHidden())
            return {};
        y = topHeader_->y();
        h = topHeader_->height();
    } else {
        const int section = row - FixedRows();
        if (leftHeader_->isSectionHidden(section))
            return {};
        y = viewport()->y() + rowViewportPosition(section);
        h = leftHeader_->sectionSize(section);
    }
    const int line = showGrid() ? 1 : 0;
    // Example: a 64-pixel column with grid lines gives a rectangle 63 pixels wide.
    return QRect(x, y, w - line, h - line);
}

void StringGrid::setDrawCellHandler(DrawCellHandler handler) {
    drawCell_ = std::move(handler);
    viewport()->update();
    topHeader_->viewport()->update();
    leftHeader_->viewport()->update();
    corner_->update();
}

GridCanvas& StringGrid::Canvas() const {
    // canvas_ is set only while paintCell runs the handler.
    if (!canvas_)
        throw std::logic_error("The grid's canvas is only valid while a cell is painted");
    return *canvas_;
}

void StringGrid::updateGeometries() {
    QTableView::updateGeometries();
    if (!corner_ || !topHeader_ || !leftHeader_)
        return;
    if (topHeader_->isHidden() || leftHeader_->isHidden()) {
        corner_->hide();
        return;
    }
    // The corner takes the left header's x and width and the top header's y and height.
    corner_->setGeometry(leftHeader_->x(), topHeader_->y(), leftHeader_->width(),
                         topHeader_->height());
    corner_->show();
    corner_->raise();
    corner_->update();
}

QColor StringGrid::gridLineColor() const {
    QStyleOptionViewItem option;
    // initViewItemOption is not const, hence the cast. The style's grid-line hint comes back as an
    // int holding a QRgb.
    const_cast<StringGrid*>(this)->initViewItemOption(&option);
    return QColor::fromRgba(
        static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
}

void StringGrid::paintCell(QPainter& painter, const QRect& rect, int col, int row,
                           GridCellState state) {
    // Empty rectangles and cells beyond the counts are skipped.
    if (rect.isEmpty() || col >= ColCount() || row >= RowCount())
        return;
    const QPalette& pal = palette();
    // Fixed cells are never highlighted, even when their row is selected.
    const bool highlighted = state.selected && !state.fixed;
    // Fixed cells are filled with the button colour. Selected body cells get the highlight colour
    // with highlighted text, and all others the base colour with the text colour.
    GridCanvas canvas(painter,
                      state.fixed   ? pal.color(QPalette::Button)
                      : highlighted ? pal.color(QPalette::Highlight)
                                    : pal.color(QPalette::Base),
                      highlighted ? pal.color(QPalette::HighlightedText)
                                  : pal.color(QPalette::Text));
    painter.save();
    // The clip is intersected with any clip already set. The painter state was saved just before,
    // so nothing the handler changes outlives this cell.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setFont(font());
    canvas.fillRect(rect);
    // The default look: the cell filled, with its text 2 pixels in from the top-left corner.
    canvas.textOut(rect.left() + 2, rect.top() + 2, cellText(col, row));
    if (drawCell_) {
        // canvas_ points at this local canvas only for the handler's call, and is cleared
        // afterwards so Canvas() throws anywhere else.
        canvas_ = &canvas;
        try {
            drawCell_(*this, col, row, rect, state);
        } catch (const std::exception& e) {
            // Reported once, after the paint: a modal box inside a paint event would paint
            // the grid again and fail again.
            if (!paintErrorReported_) {
                paintErrorReported_ = true;
                const std::string message = e.what();
                // Queued so the report runs after the paint returns. paintErrorReported_ is set
                // once and not cleared, so only the first failure is reported and later ones pass
                // silently.
                QMetaObject::invokeMethod(
                    this, [message] { platform::reportError(message); }, Qt::QueuedConnection);
            }
        }
        canvas_ = nullptr;
    }
    painter.restore();
    if (state.fixed) {
        // The raised edge of a fixed cell, drawn after the handler as the cell's frame.
        painter.save();
        // Light top and left edges with dark bottom and right ones give the raised look.
        painter.setPen(pal.color(QPalette::Light));
        painter.drawLine(rect.topLeft(), rect.topRight());
        painter.drawLine(rect.topLeft(), rect.bottomLeft());
        painter.setPen(pal.color(QPalette::Dark));
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        painter.drawLine(rect.topRight(), rect.bottomRight());
        painter.restore();
    }
}

} // namespace moxe::widgets
