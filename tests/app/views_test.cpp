// The grid's context menu: counts and shares in the grid (the 엑셀 button still exports the
// counts), the chart window against the grid for two surveys, and the workbook.
#include "app_windows.h"
#include "screens_fixture.h"

#include "chart/chart_window.h"
#include "platform/root.h"
#include "shared/statistics_shares.h"
#include "text/cp949.h"
#include "widgets/string_grid.h"
#include "xlsx_reader.h"

#include <QAction>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPercentBarSeries>
#include <gtest/gtest.h>

using moxe::text::cp949;
using moxe::text::toUtf8;
namespace fs = std::filesystem;

namespace {

// One data row of the host's answer: the question number, the answer label and ten counts.
struct Row {
    int question; // 0 for the total row
    const char* label;
    // The grid's columns 1-10: nine age bands, then the row total, e.g. 1 + 1 = 2 in the first
    // row.
    std::array<long, 10> counts;
};

// A topic to choose with its work sequence, and the rows the host returns, ending with the total
// row.
struct Survey {
    const char* topic;
    int workSeq;
    std::vector<Row> rows;
};

// Question 1 of the first survey splits the teens 1 : 2 (33.3 % / 66.7 %); nobody is in the
// thirties (no share at all). The second has two questions and counts over a thousand.
const std::vector<Survey>& surveys() {
    // Built once, on the first call, and shared by every test.
    static const std::vector<Survey> s = {
        {"만족도 조사",
         1,
         {{1, "만족하십니까? - 예", {1, 1, 0, 0, 0, 0, 0, 0, 0, 2}},
          {1, "만족하십니까? - 아니오", {2, 0, 0, 0, 0, 0, 0, 0, 0, 2}},
          {0, "합계", {3, 1, 0, 0, 0, 0, 0, 0, 0, 4}}}},
        {"분실폰 찾기, \"빠른\" 조사",
         2,
         {{1, "성별 - 남", {0, 1234, 0, 0, 0, 0, 0, 0, 0, 1234}},
          {1, "성별 - 여", {0, 0, 5, 0, 0, 0, 0, 0, 0, 5}},
          {2, "다시 이용 - 예", {0, 617, 5, 0, 0, 0, 0, 0, 1, 623}},
          {2, "다시 이용 - 아니오", {0, 617, 0, 0, 0, 0, 0, 0, 0, 617}},
          {0, "합계", {0, 1234, 5, 0, 0, 0, 0, 0, 1, 1240}}}},
    };
    return s;
}

class ViewsTest : public ::testing::Test {
protected:
    // The root is created and entered first, and a recorder stands in for the spreadsheet program
    // and writes to sheet.txt; then come the scripted host and the windows. TearDown releases them
    // in the reverse order, so the windows go before the host and root they use.
    void SetUp() override {
        root = std::make_unique<moxe::test::TempRoot>();
        root->enterBin();
        moxe::test::installRecorder(*root, "Program Files/Spreadsheet/EXCEL.EXE",
                                    root->path() / "sheet.txt");
        host = std::make_unique<moxe::test::ScriptedHost>();
        windows = std::make_unique<moxe::test::AppWindows>();
    }
    void TearDown() override {
        windows.reset();
        host.reset();
        root.reset();
    }
    moxe::app::Tfm_MOXET250Q& main() { return *windows->main; }
    moxe::widgets::StringGrid& grid() { return *main().grd_display; }

    void inquire(const Survey& s) {
        // The script is INT100 with the row count, then for each row INT101 (question), STR102
        // (label) and INT103-INT112 (the ten counts), closed by INF014. The first survey's three
        // rows give 1 + 3 × 12 + 1 = 38 lines.
        std::vector<std::string> lines{"INT100 " + std::to_string(s.rows.size())};
        for (const Row& r : s.rows) {
            lines.push_back("INT101 " + std::to_string(r.question));
            lines.push_back(std::string("STR102 ") + r.label);
            for (int f = 0; f < 10; ++f)
                lines.push_back("INT" + std::to_string(103 + f) + " " +
                                std::to_string(r.counts[f]));
        }
        lines.push_back("INF014 SELECT 1");
        host->script("MOXET250Q", lines);
        // Chooses the topic, passing it through cp949, with the work date and sequence; the
        // inquiry button then runs the scripted answer.
        windows->chooseTopic(cp949(s.topic), "20240105", s.workSeq);
        QTest::mouseClick(main().btn_Inquiry, Qt::LeftButton);
        // RowCount includes the header row, so three data rows give 4.
        ASSERT_EQ(grid().RowCount(), static_cast<int>(s.rows.size()) + 1);
    }
    // The grid's data row r (from 1), columns 1-10, in UTF-8.
    std::vector<std::string> numbers(int r) {
        std::vector<std::string> out;
        for (int c = 1; c <= 10; ++c)
            out.push_back(toUtf8(grid().Cells(c, r)));
        return out;
    }
    // Chooses an entry of the grid's context menu as the operator does: right-click, click.
    void chooseFromMenu(const char* action) {
        // The context-menu event a right-click raises on the grid's cells.
        const QPoint at = grid().viewport()->mapFrom(&grid(), grid().CellRect(3, 1).center());
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, grid().viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid().viewport(), &click);
        auto* menu = main().findChild<QMenu*>("mnu_Grid");
        ASSERT_NE(menu, nullptr);
        // Waits until the popup is shown, so the action geometry used for the click is that of the
        // visible menu.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        auto* a = main().findChild<QAction*>(action);
        ASSERT_NE(a, nullptr);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
    }

    // Declared first, so it is destroyed last, after every window that could show a box.
    moxe::test::RecordingDialogs dialogs;
    std::unique_ptr<moxe::test::TempRoot> root;
    std::unique_ptr<moxe::test::ScriptedHost> host;
    std::unique_ptr<moxe::test::AppWindows> windows;
};

using V = std::vector<std::string>;

TEST_F(ViewsTest, TheMenuSwitchesTheGridBetweenCountsAndShares) {
    inquire(surveys()[0]);
    EXPECT_EQ(numbers(1), (V{"1", "1", "0", "0", "0", "0", "0", "0", "0", "2"}));

    chooseFromMenu("act_RowShares");
    EXPECT_EQ(main().gridShows(), moxe::shared::ShareKind::rowShares);
    // Row shares divide by the row total: the row 1, 1, 0, … with total 2 gives 50.0% twice, and
    // the total column gives 100.0%.
    EXPECT_EQ(numbers(1), (V{"50.0%", "50.0%", "0.0%", "0.0%", "0.0%", "0.0%", "0.0%", "0.0%",
                             "0.0%", "100.0%"}));
    // The label column carries the question number and a dot before the label.
    EXPECT_EQ(toUtf8(grid().Cells(0, 1)), "1.만족하십니까? - 예");

    chooseFromMenu("act_ColumnShares");
    // Column shares divide by the question's sum in that column. Teens: 1 / (1 + 2) = 33.3%;
    // twenties: 1 / 1 = 100.0%; total: 2 / 4 = 50.0%. A column summing to zero shows "-".
    EXPECT_EQ(numbers(1), (V{"33.3%", "100.0%", "-", "-", "-", "-", "-", "-", "-", "50.0%"}));
    EXPECT_EQ(numbers(2), (V{"66.7%", "0.0%", "-", "-", "-", "-", "-", "-", "-", "50.0%"}));

    // The 엑셀 button writes the counts whatever the grid shows.
    QTest::mouseClick(main().btn_Excel, Qt::LeftButton);
    const std::string sylk = moxe::test::readFile(moxe::platform::systemRoot() / "drive_c" /
                                                  "WINDOWS" / "TEMP" / "MOXET250Q.SLK");
    // The SYLK export holds the counts as cell records, and there is no '%' anywhere in the file.
    EXPECT_NE(sylk.find("C;Y5;X2;K\"1\"\r\nC;Y5;X3;K\"1\""), std::string::npos) << sylk;
    EXPECT_EQ(sylk.find('%'), std::string::npos) << sylk;

    chooseFromMenu("act_Counts");
    EXPECT_EQ(numbers(2), (V{"2", "0", "0", "0", "0", "0", "0", "0", "0", "2"}));

    // The next inquiry starts from the counts again.
    chooseFromMenu("act_RowShares");
    inquire(surveys()[1]);
    EXPECT_EQ(main().gridShows(), moxe::shared::ShareKind::counts);
    EXPECT_EQ(numbers(1)[1], "1,234");
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(ViewsTest, TheChartShowsTheGridsNumbersPerQuestion) {
    for (const Survey& s : surveys()) {
        SCOPED_TRACE(s.topic);
        inquire(s);
        // Ctrl+G opens the chart window.
        QTest::keyClick(&main(), Qt::Key_G, Qt::ControlModifier);
        moxe::chart::ChartWindow* chart = main().chartWindow();
        ASSERT_NE(chart, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(chart));
        EXPECT_EQ(chart->windowTitle(), QStringLiteral("차트"));
        EXPECT_EQ(chart->chart()->title(), QString::fromUtf8(s.topic));

        // The grid's rows of each question, in order; the total row is no question.
        std::vector<std::vector<int>> questionRows;
        // Groups the grid's data rows (from 1) by question and skips the last row, the total. A
        // new group starts when the question number exceeds the groups so far, so the second
        // survey's questions 1, 1, 2, 2 give {{1, 2}, {3, 4}}.
        for (std::size_t r = 0; r + 1 < s.rows.size(); ++r) {
            if (questionRows.size() < static_cast<std::size_t>(s.rows[r].question))
                questionRows.emplace_back();
            questionRows.back().push_back(static_cast<int>(r) + 1);
        }
        ASSERT_EQ(chart->cmb_question->count(), static_cast<int>(questionRows.size()));
        // Values index 0 charts counts, and index 1 charts each answer's share within its
        // question.
        for (int values = 0; values < 2; ++values) {
            chart->cmb_values->setCurrentIndex(values);
            for (std::size_t q = 0; q < questionRows.size(); ++q) {
                chart->cmb_question->setCurrentIndex(static_cast<int>(q));
                ASSERT_EQ(chart->chart()->series().size(), 1);
                auto* series = qobject_cast<QBarSeries*>(chart->chart()->series().front());
                ASSERT_NE(series, nullptr);
                const auto sets = series->barSets();
                ASSERT_EQ(sets.size(), static_cast<int>(questionRows[q].size()));
                for (int a = 0; a < sets.size(); ++a) {
                    const int row = questionRows[q][static_cast<std::size_t>(a)];
                    const std::string label = toUtf8(grid().Cells(0, row));
                    // Each set's label is the row label after its last " - ", e.g. "예" from
                    // "1.만족하십니까? - 예".
                    EXPECT_EQ(label.substr(label.rfind(" - ") + 3), sets[a]->label().toStdString());
                    // Only the nine age bands are charted; the total column is not.
                    ASSERT_EQ(sets[a]->count(), 9);
                    for (int band = 0; band < 9; ++band) {
                        std::string cell = toUtf8(grid().Cells(band + 1, row));
                        // The grid groups thousands with commas, which stod cannot read, so they
                        // are removed first.
                        std::erase(cell, ',');
                        double expected = std::stod(cell);
                        if (values == 1) {
                            double sum = 0;
                            for (int other : questionRows[q]) {
                                std::string c = toUtf8(grid().Cells(band + 1, other));
                                std::erase(c, ',');
                                sum += std::stod(c);
                            }
                            // A share is the band's count over the question's sum in that band,
                            // times 100. For the first survey's teens, 1 / 3 × 100 ≈ 33.33; a zero
                            // sum charts 0, while the grid shows "-".
                            expected = sum > 0 ? expected / sum * 100.0 : 0.0;
                        }
                        EXPECT_DOUBLE_EQ(sets[a]->at(band), expected)
                            << "question " << q << " answer " << a << " band " << band;
                    }
                }
            }
        }
        // Index 1 of the bar combo gives a percent bar series. Both combos are reset afterwards,
        // so the next survey starts from plain bars of counts.
        chart->cmb_bars->setCurrentIndex(1);
        EXPECT_NE(qobject_cast<QPercentBarSeries*>(chart->chart()->series().front()), nullptr);
        chart->cmb_bars->setCurrentIndex(0);
        chart->cmb_values->setCurrentIndex(0);
    }

    // The picture is saved as drawn.
    const fs::path png = root->path() / "chart.png";
    // Saves the chart window left open by the last survey.
    main().chartWindow()->savePng(png);
    QImage saved(QString::fromStdString(png.string()));
    // The saved picture has the size of the chart view widget.
    EXPECT_EQ(saved.size(), main().chartWindow()->chart_view->size());
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(ViewsTest, TheWorkbookHoldsTheCriteriaAndTheCounts) {
    // Before any inquiry there is nothing to chart or save.
    EXPECT_FALSE(main().act_Chart->isEnabled());
    EXPECT_FALSE(main().act_SaveXlsx->isEnabled());

    inquire(surveys()[1]);
    chooseFromMenu("act_ColumnShares");
    EXPECT_TRUE(main().act_SaveXlsx->isEnabled());
    const fs::path file = root->path() / "통계.xlsx";
    main().saveXlsx(file);
    auto doc = moxe::test::readXlsx(file);
    ASSERT_TRUE(doc.is_object());
    const auto& sheet = doc["sheets"][0];
    // Row 1, column 1 of the first sheet holds the window's title.
    EXPECT_EQ(moxe::test::xlsxCell(sheet, 1, 1)["value"], "설문결과 통계 조회 (연령)(MOXET250Q)");
    std::string texts;
    int header = 0;
    // Gathers the text of every shared-string cell, and finds the header row by its "10대" cell.
    for (const auto& c : sheet["cells"]) {
        if (c["type"] == "s")
            texts += c["value"].get<std::string>() + "\n";
        if (c["value"] == "10대")
            header = c["row"].get<int>();
    }
    // The criteria lines show the topic with its quotes kept, the work date with dashes, and the
    // sequence.
    for (const char* expected : {"설문주제: 분실폰 찾기, \"빠른\" 조사", "작업일자: 2024-01-05",
                                 "일련번호: 2", "연령대구분: 전체 ~ 전체"})
        EXPECT_NE(texts.find(expected), std::string::npos) << expected << "\n" << texts;
    // Counts, although the grid shows shares.
    EXPECT_EQ(moxe::test::xlsxCell(sheet, header + 1, 3)["value"], 1234);
    EXPECT_EQ(moxe::test::xlsxCell(sheet, header + 5, 11)["value"], 1240);
    EXPECT_TRUE(dialogs.boxes.empty());
}

} // namespace
