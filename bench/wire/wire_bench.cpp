// The FIELD buffer at the size of the largest reply the program reads: 10,000 rows of 12
// fields. Encode and decode of the wire form, and the client's fill and read through the C
// API. The peer: a plain memcpy of the same encoded bytes (the cost floor of touching them).
// Row counts from 1,000 to 64,000 show that filling and reading grow linearly.
#include "tmax/tmax.h"
#include "wire/frame.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using moxe::wire::FieldBuffer;

constexpr int kFields = 12;

std::vector<moxe::wire::FieldId> rowIds() {
    std::vector<moxe::wire::FieldId> ids;
    for (int j = 0; j < kFields; ++j) {
        ids.push_back(moxe::wire::fieldId((j % 2 == 0 ? "INT" : "STR") + std::to_string(101 + j)));
    }
    return ids;
}

FieldBuffer rows(int n) {
    const auto ids = rowIds();
    FieldBuffer b;
    b.putInt("INT100", n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < kFields; ++j) {
            if (j % 2 == 0) {
                b.putInt(ids[j], i * 100 + j);
            } else {
                b.putText(ids[j], "\xC7\xE0 " + std::to_string(i) + "-" + std::to_string(j));
            }
        }
    }
    return b;
}

void BM_Encode(benchmark::State& state) {
    const FieldBuffer b = rows(static_cast<int>(state.range(0)));
    std::string out;
    for (auto _ : state) {
        out.clear();
        moxe::wire::encodeReply(1, moxe::wire::ReplyStatus::Success, 0, b, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
    state.SetComplexityN(state.range(0));
}

void BM_Decode(benchmark::State& state) {
    std::string bytes;
    rows(static_cast<int>(state.range(0))).encodeTo(bytes);
    FieldBuffer b;
    for (auto _ : state) {
        if (moxe::wire::decodeFieldBuffer(bytes, moxe::wire::Limits{}, b) !=
            moxe::wire::DecodeError::None) {
            state.SkipWithError("decode failed");
        }
        benchmark::DoNotOptimize(b.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.SetComplexityN(state.range(0));
}

// The floor: copying the same bytes once.
void BM_CopyPeer(benchmark::State& state) {
    std::string bytes;
    rows(static_cast<int>(state.range(0))).encodeTo(bytes);
    std::string copy(bytes.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// What the client component does for a reply: fbput row by row into a buffer.
void BM_FbputRows(benchmark::State& state) {
    // The buffers' 64 MiB budget holds every row: no put is refused.
    const int n = static_cast<int>(state.range(0));
    std::vector<FLDID> ids;
    for (int j = 0; j < kFields; ++j) {
        ids.push_back(Fldid(((j % 2 == 0 ? "INT" : "STR") + std::to_string(101 + j)).c_str()));
    }
    for (auto _ : state) {
        char* b = tpalloc("FIELD", nullptr, 64 << 20);
        auto* f = reinterpret_cast<FBUF*>(b);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < kFields; ++j) {
                const int v = i * 100 + j;
                if (j % 2 == 0) {
                    (void)fbput(f, ids[j], reinterpret_cast<const char*>(&v), 0);
                } else {
                    (void)fbput(f, ids[j], "\xC7\xE0 row", 0);
                }
            }
        }
        tpfree(b);
    }
    state.SetItemsProcessed(state.iterations() * n * kFields);
    state.SetComplexityN(state.range(0));
}

// What the grid fill does: fbgetvals of every field of every row, integers as text.
void BM_FbgetvalsRows(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    char* b = tpalloc("FIELD", nullptr, 64 << 20);
    auto* f = reinterpret_cast<FBUF*>(b);
    std::vector<FLDID> ids;
    for (int j = 0; j < kFields; ++j) {
        ids.push_back(Fldid(((j % 2 == 0 ? "INT" : "STR") + std::to_string(101 + j)).c_str()));
    }
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < kFields; ++j) {
            const int v = i * 100 + j;
            if (j % 2 == 0) {
                (void)fbput(f, ids[j], reinterpret_cast<const char*>(&v), 0);
            } else {
                (void)fbput(f, ids[j], "\xC7\xE0 row", 0);
            }
        }
    }
    for (auto _ : state) {
        std::size_t total = 0;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < kFields; ++j) {
                total += std::strlen(fbgetvals(f, ids[j], i));
            }
        }
        benchmark::DoNotOptimize(total);
    }
    tpfree(b);
    state.SetItemsProcessed(state.iterations() * n * kFields);
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_Encode)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decode)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyPeer)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FbputRows)
    ->RangeMultiplier(4)
    ->Range(1000, 64000)
    ->Complexity()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FbgetvalsRows)
    ->RangeMultiplier(4)
    ->Range(1000, 64000)
    ->Complexity()
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
