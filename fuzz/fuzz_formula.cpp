// Formula text -> parse -> evaluate in a small workbook (a full recalculation).
#include <string>

#include "engine/formula/parser.h"
#include "engine/recalc/recalc.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        qz::parseFormula(text);
    } catch (...) {  // FormulaError and the depth limit: refusals, not faults
    }
    qz::Workbook wb = qz::newWorkbook();
    qz::Sheet& s = wb.mutSheet(0);
    qz::setCellInput(s, 1, 1, "5");
    qz::setCellInput(s, 2, 1, "text");
    qz::setCellInput(s, 3, 2, "=A1*2");
    qz::setCellInput(s, 4, 4, "=" + text);
    qz::setCellInput(s, 5, 1, "=D4");
    qz::recalculate(wb);
    return 0;
}
