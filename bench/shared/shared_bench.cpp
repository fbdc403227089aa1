// FormatComma on counts, and loading a code table of 10,000 lines next to reading the same
// file's lines without parsing them (the peer: the loader cannot be faster than its reader).
#include "platform/text_file.h"
#include "shared/code_table.h"
#include "shared/formatting.h"
#include "text/cp949.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace moxe;

namespace {

// The number of lines in the generated code table.
constexpr int kLines = 10000;

// A scratch root: <dir>/bin is the working directory, <dir>/data the table.
class Scratch {
public:
    // Each line holds a name plus its index padded to 40 bytes, a 10-byte code from 100000 + i,
    // four 10-byte attribute fields and a flag. The flag is N on every tenth line, else Y, and
    // each line ends in CRLF. Example: i = 9 gives code "100009    " and flag N.
    Scratch() {
        std::string tmpl = (fs::temp_directory_path() / "moxe-bench.XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            std::abort();
        dir_ = tmpl;
        fs::create_directories(dir_ / "bin");
        fs::create_directories(dir_ / "data");
        std::ofstream out(dir_ / "data" / "BIG.dat", std::ios::binary);
        const std::string name = text::cp949("분실단말기구분");
        for (int i = 0; i < kLines; ++i) {
            std::string line = name + std::to_string(i);
            line.resize(40, ' ');
            std::string code = std::to_string(100000 + i);
            code.resize(10, ' ');
            line += code + "ATTR1     ATTR2     ATTR3     ATTR4     ";
            line += (i % 10 == 9) ? 'N' : 'Y';
            out << line << "\r\n";
        }
        saved_ = fs::current_path();
        // Working from bin lets the relative path ..\data\BIG.dat below reach the table.
        fs::current_path(dir_ / "bin");
    }
    ~Scratch() {
        std::error_code ec;
        // The error_code overloads keep the destructor from throwing.
        fs::current_path(saved_, ec);
        fs::remove_all(dir_, ec);
    }

private:
    fs::path dir_;
    fs::path saved_;
};

// Built on first use, shared by every benchmark that calls it, and removed when statics are
// destroyed at exit.
Scratch& scratch() {
    static Scratch s;
    return s;
}

void BM_FormatComma(benchmark::State& state) {
    // Formats the argument's digits: 7, 12345 and 1234567890 give 1, 5 and 10 digits.
    const std::string count = std::to_string(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(shared::FormatComma(count));
}
BENCHMARK(BM_FormatComma)->Arg(7)->Arg(12345)->Arg(1234567890);

void BM_DashByLength(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(shared::DashByLength("20080101"));
}
BENCHMARK(BM_DashByLength);

void BM_ReadLinesOnly(benchmark::State& state) {
    scratch();
    std::size_t lines = 0;
    for (auto _ : state) {
        // A fresh reader each iteration, so every pass reads the file from its start.
        platform::TextReader reader(std::string_view("..\\data\\BIG.dat"));
        std::string line;
        lines = 0;
        while (reader.readLine(line))
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    // Reports the count of the last pass, which should equal kLines.
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_ReadLinesOnly)->Unit(benchmark::kMillisecond);

void BM_LoadCodeCombo10k(benchmark::State& state) {
    scratch();
    // list and box are reused across iterations; entries reports the list's size after the last
    // load.
    shared::TZ0xxArray list;
    shared::CodeItemList box;
    const std::string all = text::cp949("전체");
    for (auto _ : state) {
        shared::LoadCodeCombo("BIG", list, all, box);
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["entries"] = static_cast<double>(list.size());
}
BENCHMARK(BM_LoadCodeCombo10k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
