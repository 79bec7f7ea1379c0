/*
 * Parses unparsed formulas in parallel before a pass. They are gathered into one list, and when
 * there are enough of them, up to eight threads, the caller among them, claim fixed chunks of the
 * list through an atomic counter until it runs out.
 */
#include "engine/recalc/preparse.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "engine/formula/parser.h"

namespace qz {

namespace {
constexpr std::size_t kWorthThreads = 20000;  // fewer formulas parse faster than threads start
constexpr std::size_t kChunk = 2048;
}  // namespace

void preparseFormulas(const Workbook& wb) {
    std::vector<const Formula*> todo;
    for (std::size_t s = 0; s < wb.sheetCount(); ++s)
        for (const Cell& c : wb.sheet(s).cells)
            if (c.formula && !c.formula.get()->parsed()) todo.push_back(c.formula.get());
    if (todo.size() < kWorthThreads) return;
    // hardware_concurrency may report 0; the clamp still gives at least two threads.
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (;;) {
            std::size_t from = next.fetch_add(kChunk);
            // fetch_add can run past the end; a start beyond it ends that worker.
            if (from >= todo.size()) return;
            std::size_t to = std::min(todo.size(), from + kChunk);
            for (std::size_t i = from; i < to; ++i) {
                try {
                    parsedFormula(*todo[i]);
                } catch (...) {
                    // The failure is kept in the formula's slot; the pass reports it.
                }
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
}

}  // namespace qz
