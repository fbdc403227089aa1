/*
 * Exercises StringGrid, a grid addressed as (column, row) with a fixed header row and a fixed
 * label column, using the statistics layout that layOut builds. The tests check count and index
 * rules, column widths and hiding, cell rectangles while scrolling, batching of model updates, the
 * paint handler's colours, and mouse handling. Each test builds its own grid, and the tests that
 * depend on geometry or painting call showGrid first so the widget is laid out and exposed.
 * cellTextOrigin is checked with table cases, and drawHeaderCell and drawAlignedCell through
 * pixels read back from a grab.
 */
#include "widgets/grid_paint.h"
#include "widgets/string_grid.h"

#include "text/cp949.h"
#include "widgets/gui_test_app.h"

#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using moxe::text::cp949;
using moxe::widgets::GridCellState;
using moxe::widgets::StringGrid;

namespace {

class GridTest : public ::testing::Test {
protected:
    // Creates the shared application before any widget exists, since Qt widgets cannot be built
    // without one; later calls return the same static instance.
    void SetUp() override { moxe::test::guiApp(); }

    // The statistics grid as the main window lays it out: 11 columns, header and one row,
    // a fixed row and a fixed column, 280 + 10 x 80 pixels.
    static void layOut(StringGrid& g) {
        // Counts are set before the fixed counts because setFixedRows refuses a value that is not
        // below the row count, as setFixedRows(2) on two rows shows below.
        g.setColCount(11);
        g.setRowCount(2);
        g.setFixedRows(1);
        g.setFixedCols(1);
        g.setColWidths(0, 280);
        for (int c = 1; c < 11; ++c)
            g.setColWidths(c, 80);
        // Header column c reads c times 10, so column 1 holds "10" and column 10 holds "100", and
        // the tests use these values to see that header text survives count changes.
        for (int c = 1; c < 11; ++c)
            g.setCells(c, 0, std::to_string(c * 10));
    }

    // CellRect and grab only reflect a real layout once the widget is shown and exposed.
    static void showGrid(StringGrid& g, int w = 600, int h = 300) {
        g.resize(w, h);
        g.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    }
};

TEST_F(GridTest, LoweringRowsToTheFixedCountLowersTheFixedRowsAndKeepsTheLayout) {
    StringGrid g;
    layOut(g);
    g.setCells(1, 1, "stale");
    // One row leaves no room for a body under a fixed row, so the fixed-row count drops to 0 while
    // the header text, the row height and the fixed column stay.
    g.setRowCount(1);
    EXPECT_EQ(g.RowCount(), 1);
    EXPECT_EQ(g.FixedRows(), 0);
    EXPECT_EQ(g.FixedCols(), 1);
    EXPECT_EQ(g.Cells(1, 0), "10");
    EXPECT_EQ(g.RowHeights(0), 21);
    EXPECT_EQ(g.model()->rowCount(), 1);
    // The header row is now an ordinary row that can be selected.
    g.setRow(0);
    EXPECT_EQ(g.Row(), 0);
    // With a single row, a fixed row would leave no body, so the request is refused.
    EXPECT_THROW(g.setFixedRows(1), std::invalid_argument);

    // The next inquiry restores the fixed row; widths survive the round trip and rows that
    // come back are empty.
    g.setRowCount(2);
    g.setFixedRows(1);
    EXPECT_EQ(g.FixedRows(), 1);
    EXPECT_EQ(g.Cells(1, 1), "");
    EXPECT_EQ(g.Cells(10, 0), "100");
    EXPECT_EQ(g.ColWidths(0), 280);
    EXPECT_EQ(g.ColWidths(1), 80);
    EXPECT_EQ(g.ColWidths(10), 80);
    EXPECT_EQ(g.RowHeights(0), 21);
    // The model covers only the body: 2 rows less 1 fixed row gives 1, and 11 columns less 1 fixed
    // column gives 10.
    EXPECT_EQ(g.model()->rowCount(), 1);
    EXPECT_EQ(g.model()->columnCount(), 10);

    // The same rule for columns.
    g.setColCount(1);
    EXPECT_EQ(g.FixedCols(), 0);
    EXPECT_EQ(g.ColWidths(0), 280);
}

TEST_F(GridTest, RefusesBadCountsAndIndexes) {
    StringGrid g;
    layOut(g);
    EXPECT_THROW(g.setFixedRows(2), std::invalid_argument);
    EXPECT_THROW(g.setFixedCols(-1), std::invalid_argument);
    EXPECT_THROW(g.Cells(11, 0), std::out_of_range);
    EXPECT_THROW(g.setCells(0, 2, "x"), std::out_of_range);
    EXPECT_THROW(g.setRow(0), std::out_of_range); // a fixed row is never current
    EXPECT_THROW(g.Canvas(), std::logic_error);   // only inside the paint handler
    // A negative row count is clamped to 1 rather than refused, and the fixed row goes with it.
    g.setRowCount(-5);
    EXPECT_EQ(g.RowCount(), 1);
    EXPECT_EQ(g.FixedRows(), 0);
}

TEST_F(GridTest, WidthMinusOneHidesAColumn) {
    StringGrid g;
    layOut(g);
    showGrid(g);
    // A width of -1 hides the column, so its rect is empty and column 4 starts 80 pixels after
    // column 2, where column 3 would have started.
    g.setColWidths(3, -1);
    EXPECT_EQ(g.ColWidths(3), -1);
    EXPECT_TRUE(g.CellRect(3, 1).isEmpty());
    EXPECT_EQ(g.CellRect(4, 1).left(), g.CellRect(2, 1).left() + 80);
    g.setColWidths(3, 50);
    EXPECT_EQ(g.ColWidths(3), 50);
    EXPECT_EQ(g.CellRect(3, 1).width(), 49); // without its grid line

    // A hidden fixed column takes the row labels away altogether.
    g.setColWidths(0, -1);
    EXPECT_EQ(g.ColWidths(0), -1);
    EXPECT_TRUE(g.CellRect(0, 1).isEmpty());
}

TEST_F(GridTest, FixedRowAndColumnStayWhileTheBodyScrolls) {
    StringGrid g;
    layOut(g);
    g.setRowCount(40);
    showGrid(g, 500, 200);
    const QRect header = g.CellRect(5, 0);
    const QRect label = g.CellRect(0, 20);
    // Scrolls 10 rows down and fully right; processEvents lets the viewport settle before the
    // rects are read again.
    g.verticalScrollBar()->setValue(10);
    g.horizontalScrollBar()->setValue(g.horizontalScrollBar()->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(g.CellRect(5, 0).top(), header.top());   // header row stays on top
    EXPECT_LT(g.CellRect(5, 0).left(), header.left()); // ... but follows the columns
    EXPECT_EQ(g.CellRect(0, 20).left(), label.left()); // label column stays at the left
    EXPECT_LT(g.CellRect(0, 20).top(), label.top());   // ... but follows the rows
}

TEST_F(GridTest, FillingTenThousandRowsRaisesOneUpdate) {
    StringGrid g;
    layOut(g);
    QSignalSpy changed(g.model(), &QAbstractItemModel::dataChanged);
    // 10002 rows are one fixed header plus 10001 body rows, of which rows 1 to 10000 are filled,
    // so the model reports 10001.
    g.setRowCount(10002);
    for (int r = 1; r <= 10000; ++r)
        for (int c = 0; c < 11; ++c)
            g.setCells(c, r, "1,234");
    // The 110000 writes (10000 rows times 11 columns) emit no dataChanged at once; exactly one
    // follows after the event loop runs.
    EXPECT_EQ(changed.count(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(g.model()->rowCount(), 10001);
    EXPECT_EQ(g.Cells(10, 10000), "1,234");
}

TEST_F(GridTest, PaintHandlerSeesEveryCellWithTheGridsColours) {
    StringGrid g;
    layOut(g);
    g.setRowCount(3);
    struct Call {
        int col, row;
        GridCellState state;
        QColor brush, font;
        QRect rect;
    };
    std::vector<Call> calls;
    // Records each call with the Canvas colours chosen for that cell; Canvas is only usable
    // because this runs inside the paint handler.
    g.setDrawCellHandler([&](StringGrid& grid, int col, int row, const QRect& rect,
                             GridCellState state) {
        calls.push_back({col, row, state, grid.Canvas().brushColor, grid.Canvas().fontColor, rect});
    });
    showGrid(g);
    g.setRow(1);
    // Calls from the first exposure are dropped, so only the paint forced by grab after the
    // selection change is inspected.
    calls.clear();
    g.grab();
    auto find = [&](int col, int row) -> const Call* {
        for (const Call& c : calls)
            if (c.col == col && c.row == row)
                return &c;
        return nullptr;
    };
    const QPalette& pal = g.palette();
    // The corner, a header cell and both row labels must paint as fixed in the button colour,
    // including row 1, which is the selected row.
    for (auto [col, row] : {std::pair{0, 0}, {3, 0}, {0, 1}, {0, 2}}) {
        const Call* c = find(col, row);
        ASSERT_NE(c, nullptr) << col << "," << row;
        EXPECT_TRUE(c->state.fixed);
        EXPECT_FALSE(c->state.selected);
        EXPECT_EQ(c->brush, pal.color(QPalette::Button));
        EXPECT_EQ(c->rect.height(), 20); // 21-pixel rows less the grid line
    }
    // Column 3 of the current row paints as selected in the highlight colours, because selection
    // covers the whole row.
    const Call* selected = find(3, 1);
    ASSERT_NE(selected, nullptr);
    EXPECT_TRUE(selected->state.selected);
    EXPECT_FALSE(selected->state.fixed);
    EXPECT_EQ(selected->brush, pal.color(QPalette::Highlight));
    EXPECT_EQ(selected->font, pal.color(QPalette::HighlightedText));
    // The 80-pixel column less its grid line.
    EXPECT_EQ(selected->rect.width(), 79);
    const Call* plain = find(3, 2);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->state.selected);
    EXPECT_EQ(plain->brush, pal.color(QPalette::Base));
}

TEST_F(GridTest, TextOriginFollowsTheAlignmentCode) {
    struct Case {
        QRect cell;
        int w, h, code;
        QPoint expected;
    };
    // Codes 0 and 7 both put the text 5 pixels in from the left, 1 centres it ((79 - 30) / 2 =
    // 24), and 2 ends it 5 pixels from the right. In the fifth case Bottom is 62, so 42 - 62 - 14
    // = -34, halved is -17, and y is 45.
    const Case cases[] = {
        // y = Bottom + (Top - Bottom - h) / 2 truncates toward zero: 20 + (-33 / 2) = 4.
        {QRect(0, 0, 79, 20), 30, 13, 2, {79 - 30 - 5, 4}},
        {QRect(0, 0, 79, 20), 30, 13, 0, {5, 4}},
        {QRect(0, 0, 79, 20), 30, 13, 7, {5, 4}},
        {QRect(0, 0, 79, 20), 30, 13, 1, {24, 4}},
        {QRect(280, 42, 79, 20), 30, 14, 2, {280 + 79 - 35, 42 + 3}},
        // Text wider than the cell: (79 - 100) / 2 is -10, not -11.
        {QRect(0, 0, 79, 20), 100, 13, 1, {-10, 4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(moxe::widgets::cellTextOrigin(c.cell, c.w, c.h, c.code), c.expected)
            << c.cell.x() << "," << c.w << "," << c.code;
}

TEST_F(GridTest, PaintsHeaderAndRightAlignedCountWhereTheRulesSay) {
    StringGrid g;
    layOut(g);
    QFont big = g.font();
    big.setPixelSize(14);
    g.setFont(big);
    g.setCells(3, 1, "1,234,567");
    // Header cells get the header look in the button colour; body cells use alignment code 0 in
    // the label column and code 2 (right) for the numbers.
    g.setDrawCellHandler([](StringGrid& grid, int col, int row, const QRect& rect, GridCellState) {
        if (row == 0)
            moxe::widgets::drawHeaderCell(grid.Canvas(), rect, grid.cellText(col, row),
                                          grid.palette().color(QPalette::Button));
        else
            moxe::widgets::drawAlignedCell(grid.Canvas(), rect, grid.cellText(col, row),
                                           col == 0 ? 0 : 2);
    });
    showGrid(g, 700, 200);
    g.setRow(1); // the header keeps its look whatever the selection
    const QImage image = g.grab().toImage();
    // A point 3 pixels inside the header cell must show pure button colour.
    const QRect header = g.CellRect(2, 0);
    EXPECT_EQ(image.pixelColor(header.left() + 3, header.top() + 3),
              g.palette().color(QPalette::Button));

    // The rightmost ink of the count sits 5 pixels (give or take the glyph's side bearing)
    // left of the cell's right edge.
    const QRect cell = g.CellRect(3, 1);
    // Taken from the cell's top-left corner, which the right-aligned count does not reach.
    const QColor bg = image.pixelColor(cell.left() + 1, cell.top() + 1);
    int inkRight = -1;
    for (int x = cell.left(); x <= cell.right(); ++x)
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            if (image.pixelColor(x, y) != bg)
                inkRight = std::max(inkRight, x);
    // x plus width is one past the cell's last pixel; code 2 ends the text 5 pixels before it, and
    // the side bearing can leave the ink up to 3 pixels further left.
    const int right = cell.x() + cell.width();
    EXPECT_GE(inkRight, right - 5 - 3);
    EXPECT_LE(inkRight, right - 5);
}

TEST_F(GridTest, DoubleClickOnARowSignalsWithThatRowCurrent) {
    StringGrid g;
    layOut(g);
    g.setRowCount(5);
    showGrid(g);
    QSignalSpy dbl(&g, &StringGrid::dblClicked);
    const QRect cell = g.CellRect(2, 3);
    // CellRect is in the grid's coordinates but mouse events go to the viewport, so the point is
    // mapped.
    const QPoint inViewport = g.viewport()->mapFrom(&g, cell.center());
    // The events of a real double-click: press, release, press, double-click, release.
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, inViewport);
    QTest::mousePress(g.viewport(), Qt::LeftButton, {}, inViewport);
    QMouseEvent dblClick(QEvent::MouseButtonDblClick, inViewport,
                         g.viewport()->mapToGlobal(inViewport), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
    QApplication::sendEvent(g.viewport(), &dblClick);
    QTest::mouseRelease(g.viewport(), Qt::LeftButton, {}, inViewport);
    EXPECT_EQ(dbl.count(), 1);
    // The signal is emitted with the clicked row already current.
    EXPECT_EQ(g.Row(), 3);
}

TEST_F(GridTest, ShiftClickSelectsARangeOfWholeRows) {
    StringGrid g;
    layOut(g);
    g.setRowCount(8);
    showGrid(g);
    // Clicks the centre of column 4 in the given row, through the viewport.
    auto click = [&](int row, Qt::KeyboardModifiers mods) {
        const QPoint p = g.viewport()->mapFrom(&g, g.CellRect(4, row).center());
        QTest::mouseClick(g.viewport(), Qt::LeftButton, mods, p);
    };
    click(2, {});
    click(5, Qt::ShiftModifier);
    // Shift extends from the earlier click on row 2 through row 5 inclusive, listed in ascending
    // order.
    EXPECT_EQ(g.selectedRows(), (std::vector<int>{2, 3, 4, 5}));
}

TEST_F(GridTest, DraggingAHeaderBorderSizesTheColumn) {
    StringGrid g;
    layOut(g);
    showGrid(g, 800, 200);
    QHeaderView* header = g.horizontalHeader();
    // The border between columns 1 and 2 (sections 0 and 1 of the header).
    const int border = header->sectionViewportPosition(1) - 1;
    const int y = header->height() / 2;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(border, y));
    QTest::mouseMove(header->viewport(), QPoint(border + 30, y));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(border + 30, y));
    // A 30-pixel drag widens column 1 from 80 to 110 and leaves its neighbour unchanged.
    EXPECT_EQ(g.ColWidths(1), 110);
    EXPECT_EQ(g.ColWidths(2), 80);

    // Column 0 is sized at the right edge of the corner cell.
    auto* corner = g.findChild<QWidget*>(QStringLiteral("corner"));
    ASSERT_NE(corner, nullptr);
    ASSERT_TRUE(corner->isVisible());
    EXPECT_EQ(corner->geometry().topLeft(), g.CellRect(0, 0).topLeft());
    // Two pixels inside the corner's right edge; dragging 80 pixels left gives 280 - 80 = 200.
    const QPoint edge(corner->width() - 2, corner->height() / 2);
    QTest::mousePress(corner, Qt::LeftButton, {}, edge);
    QTest::mouseMove(corner, edge + QPoint(-80, 0));
    QTest::mouseRelease(corner, Qt::LeftButton, {}, edge + QPoint(-80, 0));
    EXPECT_EQ(g.ColWidths(0), 200);
    // Body column 1 then starts right after the narrowed label column.
    EXPECT_EQ(g.CellRect(1, 1).left(), g.CellRect(0, 1).left() + 200);
}

} // namespace
