#pragma once
// The cell texts of a StringGrid (CP949) and their projection onto a Qt table model. The grid
// shows its fixed row and fixed column in the table view's headers, so the model only
// exposes the cells below and right of them: model (r, c) is grid cell (c + fixedCols,
// r + fixedRows). Cell writes are batched: one dataChanged per turn of the event loop,
// however many cells were written, so filling thousands of rows stays quick.
#include <QAbstractTableModel>

#include <functional>
#include <string>
#include <vector>

namespace moxe::widgets {

class GridModel : public QAbstractTableModel {
public:
    explicit GridModel(QObject* parent = nullptr);

    int gridRows() const { return rows_; }
    int gridCols() const { return cols_; }
    int fixedRows() const { return fixedRows_; }
    int fixedCols() const { return fixedCols_; }

    // Changes the counts (each at least 1, above the fixed counts: the caller sees to both).
    // Cells that fall outside are dropped; new cells are empty.
    void resize(int rows, int cols);
    // Changes the fixed counts (each below the matching count: the caller sees to it).
    void setFixed(int fixedRows, int fixedCols);

    // Callers check the indexes against the counts.
    const std::string& cell(int col, int row) const { return cells_[row][col]; }
    void setCell(int col, int row, std::string text);

    // Called, after the batched update, when a cell of the fixed row or column changed.
    std::function<void()> onFixedCellsChanged;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void flush();

    int rows_ = 1;
    int cols_ = 1;
    int fixedRows_ = 0;
    int fixedCols_ = 0;
    std::vector<std::vector<std::string>> cells_; // [row][col]

    bool flushPending_ = false;
    int dirtyTop_ = 0, dirtyLeft_ = 0, dirtyBottom_ = -1, dirtyRight_ = -1;
};

} // namespace moxe::widgets
