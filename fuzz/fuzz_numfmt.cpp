// Number formats: the first 8 bytes are the value (a double), the rest the
// format code; the value is also formatted as text and as a boolean.
#include <cstring>
#include <string>

#include "engine/format/numfmt.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    if (size < sizeof(double)) return 0;
    double x;
    std::memcpy(&x, data, sizeof x);
    const std::string code(reinterpret_cast<const char*>(data) + sizeof x, size - sizeof x);
    for (const qz::CellValue& v : {qz::CellValue::number(x), qz::CellValue::text(code), qz::CellValue::boolean(x > 0)}) {
        qz::formatValue(v, code);
        qz::formatColor(v, code);
    }
    qz::stepDecimals(code, 1);
    qz::stepDecimals(code, -1);
    return 0;
}
