// Clipboard HTML -> the first table's rows; clipboard text -> rows.
#include <string_view>

#include "files/csv/clipboard_text.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    qz::parseHtmlTable(text);
    qz::parseTsv(text);
    return 0;
}
