// What the benchmarks measure with: wall-clock timing of a callable, and the
// naive deep copy of a workbook that copy-on-write clones are compared against.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <utility>

#include "engine/model/workbook.h"

namespace qz::bench {

// Fastest of `runs` calls, in seconds.
inline double bestSeconds(const std::function<void()>& f, int runs) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

// Mean of `reps` calls, in milliseconds.
inline double meanMilliseconds(const std::function<void()>& f, int reps) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / reps;
}

// The naive baseline: every sheet and every cell copied.
inline Workbook deepCopy(const Workbook& src) {
    Workbook out = src;
    for (std::size_t i = 0; i < out.sheetCount(); ++i) {
        CellStore fresh;
        for (const Cell& c : src.sheet(i).cells) fresh.ensure(c.row, c.col) = c;
        out.mutSheet(i).cells = std::move(fresh);
    }
    return out;
}

}  // namespace qz::bench
