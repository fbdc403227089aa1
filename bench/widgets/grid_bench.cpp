// Filling the statistics grid with 10,000 rows as an inquiry does it: lay out 2 rows, raise
// the count, write 11 cells a row, drop the spare row, let events run once (the one batched
// model update), and, in the "Paint" case, repaint the visible part. Target: under 20 ms.
// Peers in the same run: Qt's QStandardItemModel under a QTableView filled item by item (the
// usual way), and a plain copy of the same texts into vectors (the floor).
#include "widgets/error_report.h"
#include "widgets/string_grid.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTableView>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kRows = 10000;
constexpr int kCols = 11;

const std::vector<std::string>& rowTexts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        t.push_back(
            "12.\xB8\xB8\xC1\xB7\xB5\xB5 - \xB8\xC5\xBF\xEC \xB8\xB8\xC1\xB7"); // CP949 label
        for (int c = 1; c < kCols; ++c)
            t.push_back(std::to_string(c * 1234567 % 99991));
        return t;
    }();
    return texts;
}

void layOut(moxe::widgets::StringGrid& g) {
    g.resize(758, 362);
    g.setColCount(kCols);
    g.setRowCount(2);
    g.setFixedRows(1);
    g.setFixedCols(1);
    g.setColWidths(0, 280);
    for (int c = 1; c < kCols; ++c)
        g.setColWidths(c, 80);
}

void fill(moxe::widgets::StringGrid& g) {
    g.setRowCount(2);
    g.setFixedRows(1);
    g.setRowCount(kRows + 2);
    const auto& texts = rowTexts();
    for (int r = 1; r <= kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            g.setCells(c, r, texts[static_cast<size_t>(c)]);
    g.setRowCount(g.RowCount() - 1);
    QCoreApplication::processEvents();
}

void BM_StringGridFill(benchmark::State& state) {
    moxe::widgets::StringGrid g;
    layOut(g);
    for (auto _ : state)
        fill(g);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_StringGridFill)->Unit(benchmark::kMillisecond);

void BM_StringGridFillAndPaint(benchmark::State& state) {
    moxe::widgets::StringGrid g;
    layOut(g);
    g.show();
    for (auto _ : state) {
        fill(g);
        g.repaint();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_StringGridFillAndPaint)->Unit(benchmark::kMillisecond);

void BM_PeerStandardItemModelFill(benchmark::State& state) {
    QStandardItemModel model;
    QTableView view;
    view.setModel(&model);
    view.resize(758, 362);
    const auto& texts = rowTexts();
    std::vector<QString> shown;
    for (const auto& t : texts)
        shown.push_back(QString::fromLatin1(t.c_str()));
    for (auto _ : state) {
        model.clear();
        model.setColumnCount(kCols);
        model.setRowCount(kRows);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                model.setItem(r, c, new QStandardItem(shown[static_cast<size_t>(c)]));
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PeerStandardItemModelFill)->Unit(benchmark::kMillisecond);

void BM_FloorCopyTexts(benchmark::State& state) {
    const auto& texts = rowTexts();
    for (auto _ : state) {
        std::vector<std::vector<std::string>> cells(kRows + 2, std::vector<std::string>(kCols));
        for (int r = 1; r <= kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                cells[static_cast<size_t>(r)][static_cast<size_t>(c)] =
                    texts[static_cast<size_t>(c)];
        benchmark::DoNotOptimize(cells.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FloorCopyTexts)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    moxe::widgets::Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
