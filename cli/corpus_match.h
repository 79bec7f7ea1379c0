// How the formulas of one recalculated workbook compare with the values the
// program that wrote it cached, and why each one that differs differs.
#pragma once

#include <string>
#include <vector>

#include "engine/model/workbook.h"

namespace qz::cli {

struct FormulaMiss {
    std::string cause;  // "TEXT: value differs", "#NAME? FOO", "parse: Unexpected ','"
    std::string cell;   // Sheet!A1
    std::string formula, computed, cached;
};

struct WorkbookMatch {
    int compared = 0;  // formulas with a cached value, volatile ones left out
    int matched = 0;
    int volatileLeftOut = 0;
    std::vector<FormulaMiss> misses;
};

// The workbook must have been recalculated (cell values are the computed
// ones, `cached` what the file stored).
WorkbookMatch compareWithCached(const Workbook& wb);

}  // namespace qz::cli
