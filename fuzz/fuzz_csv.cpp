// CSV bytes -> workbook (decoded, typed, recalculated) -> CSV and a package
// that reads back with the same cells.
#include "files/csv/csv.h"
#include "fuzz/round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    qz::Workbook wb = qz::workbookFromCsv(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.csv");
    qz::sheetToCsv(wb);
    qz::Workbook back = qz::readXlsx(qz::writeXlsx(wb, false), "fuzz.csv");
    qz::recalculate(back);
    qz::fuzz::expectSameCells(wb, back);
    return 0;
}
