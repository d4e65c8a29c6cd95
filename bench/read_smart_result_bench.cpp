// SPDX-License-Identifier: GPL-3.0-or-later
// ReadSmartResult over the replaying fake: how many reads a second the drive layer manages
// once the drive has answered, and how many heap allocations one read costs.

#include "drive/smart_reader.h"
#include "platform/recorded/recorded_drive_io.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long long> g_allocations{0};
} // namespace

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

const char* const kDrive = TOVALIN_FIXTURES "/ata/WDC_WD5000AAKS--00TMA0-12.01C01";

// One record read into again and again, as the poll does.
void ReusedRecord(benchmark::State& state)
{
    tovalin::RecordedDriveIo io{std::filesystem::path(kDrive)};
    tovalin::TSmartResult result;
    std::string errorText;
    tovalin::ReadSmartResult(io, 0, result, errorText); // the record grows to its size once
    const long long before = g_allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(tovalin::ReadSmartResult(io, 0, result, errorText));
    }
    state.counters["allocs_per_read"] = benchmark::Counter(
        static_cast<double>(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ReusedRecord);

// A fresh record for every read, as a caller with the record on its stack has.
void FreshRecord(benchmark::State& state)
{
    tovalin::RecordedDriveIo io{std::filesystem::path(kDrive)};
    const long long before = g_allocations.load();
    for (auto _ : state) {
        tovalin::TSmartResult result;
        std::string errorText;
        benchmark::DoNotOptimize(tovalin::ReadSmartResult(io, 0, result, errorText));
    }
    state.counters["allocs_per_read"] = benchmark::Counter(
        static_cast<double>(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FreshRecord);

} // namespace

BENCHMARK_MAIN();
