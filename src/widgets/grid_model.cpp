/*
 * Keeps every grid cell, fixed ones included, in a [row][col] vector of CP949 strings and shows
 * views only the block past the fixed rows and columns. resize and setFixed change the counts
 * between begin and end insert or remove calls, so attached views learn which model rows or
 * columns appeared or vanished. setCell stores at once but only widens a dirty rectangle and
 * queues a single flush. On the next event-loop turn, flush clips that rectangle to the current
 * counts, calls onFixedCellsChanged for fixed cells, and emits one dataChanged for the rest.
 */
#include "widgets/grid_model.h"

#include "widgets/qt_text.h"

#include <QMetaObject>

#include <algorithm>

namespace moxe::widgets {

GridModel::GridModel(QObject* parent)
    : QAbstractTableModel(parent), cells_(1, std::vector<std::string>(1)) {}

void GridModel::resize(int rows, int cols) {
    if (cols != cols_) {
        const int first = cols_ - fixedCols_;
        const int last = cols - fixedCols_;
        // Ranges are in model columns. With cols_ 5, fixedCols_ 1 and cols 8, first is 4 and last
        // is 7, so model columns 4..6 are inserted; with cols 3, model columns 2..3 are removed.
        if (cols > cols_)
            beginInsertColumns({}, first, last - 1);
        else
            beginRemoveColumns({}, last, first - 1);
        // Storage changes between the begin and end calls, as Qt requires.
        for (auto& row : cells_)
            row.resize(static_cast<size_t>(cols));
        cols_ = cols;
        // last > first holds exactly when cols > cols_, since both subtract the same fixed count.
        if (last > first)
            endInsertColumns();
        else
            endRemoveColumns();
    }
    if (rows != rows_) {
        const int first = rows_ - fixedRows_;
        const int last = rows - fixedRows_;
        if (rows > rows_)
            beginInsertRows({}, first, last - 1);
        else
            beginRemoveRows({}, last, first - 1);
        // Columns are handled first, so new rows take the width just set in cols_.
        cells_.resize(static_cast<size_t>(rows),
                      std::vector<std::string>(static_cast<size_t>(cols_)));
        rows_ = rows;
        if (last > first)
            endInsertRows();
        else
            endRemoveRows();
    }
}

// cells_ is untouched; only the projection shifts. Raising fixedRows_ from 0 to 1 turns model row
// 0 into the header row, so it is removed; lowering it inserts model rows at 0.
void GridModel::setFixed(int fixedRows, int fixedCols) {
    if (fixedRows < fixedRows_) {
        beginInsertRows({}, 0, fixedRows_ - fixedRows - 1);
        fixedRows_ = fixedRows;
        endInsertRows();
    } else if (fixedRows > fixedRows_) {
        beginRemoveRows({}, 0, fixedRows - fixedRows_ - 1);
        fixedRows_ = fixedRows;
        endRemoveRows();
    }
    if (fixedCols < fixedCols_) {
        beginInsertColumns({}, 0, fixedCols_ - fixedCols - 1);
        fixedCols_ = fixedCols;
        endInsertColumns();
    } else if (fixedCols > fixedCols_) {
        beginRemoveColumns({}, 0, fixedCols - fixedCols_ - 1);
        fixedCols_ = fixedCols;
        endRemoveColumns();
    }
}

void GridModel::setCell(int col, int row, std::string text) {
    cells_[row][col] = std::move(text);
    // A negative dirtyBottom_ marks an empty rectangle; flush sets it back after each batch.
    if (dirtyBottom_ < 0) {
        dirtyTop_ = dirtyBottom_ = row;
        dirtyLeft_ = dirtyRight_ = col;
    } else {
        dirtyTop_ = std::min(dirtyTop_, row);
        dirtyBottom_ = std::max(dirtyBottom_, row);
        dirtyLeft_ = std::min(dirtyLeft_, col);
        dirtyRight_ = std::max(dirtyRight_, col);
    }
    // Only the first write of a turn queues a flush. Later writes only widen the rectangle.
    if (!flushPending_) {
        flushPending_ = true;
        QMetaObject::invokeMethod(
            this, [this] { flush(); }, Qt::QueuedConnection);
    }
}

void GridModel::flush() {
    flushPending_ = false;
    if (dirtyBottom_ < 0)
        return;
    const int top = dirtyTop_, left = dirtyLeft_;
    // A resize after the writes may have shrunk the grid, so the rectangle is clipped to the
    // current counts.
    const int bottom = std::min(dirtyBottom_, rows_ - 1);
    const int right = std::min(dirtyRight_, cols_ - 1);
    // Reset before the callback, so a setCell made from onFixedCellsChanged starts a new batch.
    dirtyBottom_ = dirtyRight_ = -1;
    if (top > bottom || left > right)
        return;
    if ((top < fixedRows_ || left < fixedCols_) && onFixedCellsChanged)
        onFixedCellsChanged();
    // Grid to model coordinates. With fixedRows_ 1, dirty rows 0..3 become model rows 0..2. Dirty
    // row 0 alone gives modelBottom -1, so only the callback runs.
    const int modelTop = std::max(top, fixedRows_) - fixedRows_;
    const int modelLeft = std::max(left, fixedCols_) - fixedCols_;
    const int modelBottom = bottom - fixedRows_;
    const int modelRight = right - fixedCols_;
    if (modelTop <= modelBottom && modelLeft <= modelRight)
        emit dataChanged(index(modelTop, modelLeft), index(modelBottom, modelRight),
                         {Qt::DisplayRole});
}

int GridModel::rowCount(const QModelIndex& parent) const {
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : rows_ - fixedRows_;
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : cols_ - fixedCols_;
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    // Adds the fixed counts back to reach the grid cell.
    return toQ(cell(index.column() + fixedCols_, index.row() + fixedRows_));
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Cells can be selected but not edited.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace moxe::widgets
