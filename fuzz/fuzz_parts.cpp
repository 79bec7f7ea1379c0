// A package built from plain-text parts, so mutations reach the XML instead
// of failing the zip checks. The input is the parts' texts separated by a
// NUL byte, in this order: workbook, its relationships, sheet 1, sheet 2,
// shared strings, styles. Then the same round trip as fuzz_package.
#include <zip.h>

#include <vector>

#include "fuzz/round_trip.h"

namespace {

const char* const kParts[] = {"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml",
                              "xl/worksheets/sheet2.xml", "xl/sharedStrings.xml", "xl/styles.xml"};

std::string zipOf(const std::vector<std::string>& texts) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
    zip_source_keep(src);
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &err);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        zip_source_t* s = zip_source_buffer(za, texts[i].data(), texts[i].size(), 0);
        zip_file_add(za, kParts[i], s, ZIP_FL_ENC_UTF_8);
    }
    zip_close(za);
    std::string out;
    if (zip_source_open(src) == 0) {
        char buf[1 << 14];
        zip_int64_t n;
        while ((n = zip_source_read(src, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
        zip_source_close(src);
    }
    zip_source_free(src);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    std::vector<std::string> texts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && texts.size() < std::size(kParts)) texts.emplace_back();
        else texts.back() += static_cast<char>(data[i]);
    }
    qz::fuzz::roundTrip(zipOf(texts));
    return 0;
}
