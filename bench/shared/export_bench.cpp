// The spreadsheet export of a 10,000 x 11 grid next to its peer: writing the same bytes to the
// same folder in one write. The export's own work (building the records, escaping the texts,
// writing through the text writer) should stay within twice the peer's time. A third figure
// runs the whole ExportToExcel with a launcher that exits at once, for the cost of the
// registry lookup and the process start on top.
#include "platform/root.h"
#include "shared/excel_export.h"
#include "text/cp949.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace moxe;

namespace {

constexpr int kRows = 10000;
constexpr int kCols = 11;

class BenchGrid : public shared::GridCells {
public:
    BenchGrid() {
        const std::string question = text::cp949("번 문항: 분실 단말기 회수 만족도 - 매우 만족");
        cells_.reserve(static_cast<size_t>(kRows) * kCols);
        for (int row = 0; row < kRows; ++row)
            for (int col = 0; col < kCols; ++col)
                cells_.push_back(col == 0 ? std::to_string(row / 5 + 1) + question
                                          : std::to_string((row * 7 + col * 13) % 3) + "," +
                                                std::to_string(100 + (row + col) % 900));
    }
    std::string cell(int col, int row) const override {
        return cells_[static_cast<size_t>(row) * kCols + static_cast<size_t>(col)];
    }

private:
    std::vector<std::string> cells_;
};

// A scratch root with the Windows TEMP folder and a spreadsheet launcher that exits at once.
class Scratch {
public:
    Scratch() {
        std::string tmpl = (fs::temp_directory_path() / "moxe-export-bench.XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            std::abort();
        dir_ = tmpl;
        fs::create_directories(temp());
        fs::create_directories(dir_ / "bin");
        fs::path excel = dir_ / "drive_c" / "Sheet" / "EXCEL.EXE";
        fs::create_directories(excel.parent_path());
        std::ofstream(excel) << "#!/bin/sh\nexit 0\n";
        fs::permissions(excel, fs::perms::owner_all);
        std::ofstream(dir_ / "registry.reg")
            << "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\"
               "App Paths\\EXCEL.EXE]\n\"Path\"=\"C:\\\\Sheet\"\n";
        platform::setSystemRoot(dir_);
        saved_ = fs::current_path();
        fs::current_path(dir_ / "bin");
    }
    ~Scratch() {
        std::error_code ec;
        fs::current_path(saved_, ec);
        fs::remove_all(dir_, ec);
    }
    fs::path temp() const { return dir_ / "drive_c" / "WINDOWS" / "TEMP"; }

private:
    fs::path dir_;
    fs::path saved_;
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

const BenchGrid& grid() {
    static const BenchGrid g;
    return g;
}

const std::string& title() {
    static const std::string t = text::cp949("설문결과 통계 조회 (연령)(MOXET250Q)");
    return t;
}

void BM_ExportFile(benchmark::State& state) {
    const fs::path file = scratch().temp() / "MOXET250Q.SLK";
    for (auto _ : state)
        shared::WriteSylkFile(file, title(), kRows, kCols, grid());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(file)));
}
BENCHMARK(BM_ExportFile)->Unit(benchmark::kMillisecond);

// The peer: the same bytes, already in memory, in one write to the same folder.
void BM_PeerOneWrite(benchmark::State& state) {
    const fs::path file = scratch().temp() / "PEER.SLK";
    const std::string bytes = shared::SylkText(title(), kRows, kCols, grid());
    for (auto _ : state) {
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            state.SkipWithError("write failed");
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_PeerOneWrite)->Unit(benchmark::kMillisecond);

// Building the records in memory alone.
void BM_SylkTextOnly(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(shared::SylkText(title(), kRows, kCols, grid()));
}
BENCHMARK(BM_SylkTextOnly)->Unit(benchmark::kMillisecond);

// The whole export: registry lookup, file, and the start of a launcher that exits at once.
void BM_ExportToExcel(benchmark::State& state) {
    scratch();
    for (auto _ : state)
        shared::ExportToExcel(title(), kRows, kCols, grid(), "MOXET250Q");
}
BENCHMARK(BM_ExportToExcel)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
