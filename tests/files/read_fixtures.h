// Small packages built in memory for the reader's tests.
#pragma once

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "files/xlsx/package.h"
#include "files/xlsx/reader.h"

namespace qz::test {

using Entries = std::vector<std::pair<std::string, std::string>>;

// A zip archive holding the entries in order (deflated).
inline std::string makeZip(const Entries& entries) {
    // The error record is set up first so the buffer and archive calls below can report into it.
    zip_error_t err;
    zip_error_init(&err);
    // The archive is written into this empty, growable memory source rather than a file.
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &err);
    if (!za) throw std::runtime_error("zip open");
    // zip_close releases the archive's source. The extra reference keeps src alive so the finished
    // bytes can be read back from it afterwards.
    zip_source_keep(src);
    for (const auto& [name, data] : entries) {
        // Each entry's data is copied into its own malloc'd block, which libzip frees because the
        // last argument is 1. At least one byte is allocated so an empty entry still gets a real
        // pointer.
        void* copy = std::malloc(data.size() ? data.size() : 1);
        std::memcpy(copy, data.data(), data.size());
        zip_source_t* s = zip_source_buffer(za, copy, data.size(), 1);
        // ZIP_FL_OVERWRITE lets a repeated name replace the earlier entry instead of failing the
        // add.
        zip_int64_t idx = zip_file_add(za, name.c_str(), s, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (idx < 0) throw std::runtime_error("zip add");
        // Every entry is deflated at level 9. The result of this call is not checked.
        zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 9);
    }
    // Closing is what actually writes the archive into src.
    if (zip_close(za) != 0) throw std::runtime_error("zip close");
    // The source is reopened to read the finished archive: seek to the end to learn its size, then
    // return to the start.
    zip_source_open(src);
    zip_source_seek(src, 0, SEEK_END);
    zip_int64_t size = zip_source_tell(src);
    zip_source_seek(src, 0, SEEK_SET);
    std::string out(static_cast<std::size_t>(size), '\0');
    zip_source_read(src, out.data(), static_cast<zip_uint64_t>(size));
    zip_source_close(src);
    zip_source_free(src);
    return out;
}

inline const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Declares the main namespace as the default and binds r to the relationships namespace, so r:id
// attributes resolve.
inline std::string worksheetXml(const std::string& body) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"") + kMainNs + "\" xmlns:r=\"" +
           kRelNs + "\">" + body + "</worksheet>";
}

inline std::string sheetDataXml(const std::string& rows) { return worksheetXml("<sheetData>" + rows + "</sheetData>"); }

// A package of named sheets (name → worksheet xml, stored as
// xl/worksheets/sheet<i>.xml and linked by rId<i>) with optional extra parts
// (replacing defaults of the same path) and extra children of <workbook>
// after <sheets>.
inline std::string makePackage(const std::vector<std::pair<std::string, std::string>>& sheets, const Entries& extra = {},
                               const std::string& workbookBody = "") {
    // Sheet i gets sheetId i+1, rId i+1 and the target worksheets/sheet<i+1>.xml, relative to xl/.
    // For example, the second sheet gets sheetId 2, rId2 and worksheets/sheet2.xml.
    std::string sheetList, rels;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        std::string n = std::to_string(i + 1);
        sheetList += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet" +
                n + ".xml\"/>";
    }
    // Parts are keyed by path, so a later assignment to the same path replaces the earlier one.
    std::map<std::string, std::string> parts;
    parts["xl/workbook.xml"] = std::string("<?xml version=\"1.0\"?><workbook xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRelNs +
                               "\"><sheets>" + sheetList + "</sheets>" + workbookBody + "</workbook>";
    parts["xl/_rels/workbook.xml.rels"] =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + rels +
        "</Relationships>";
    for (std::size_t i = 0; i < sheets.size(); ++i)
        parts["xl/worksheets/sheet" + std::to_string(i + 1) + ".xml"] = sheets[i].second;
    Entries entries;
    // Extras are applied after the defaults, so an extra at xl/worksheets/sheet1.xml replaces the
    // generated sheet.
    for (const auto& [path, text] : extra) parts[path] = text;
    // The map yields paths in sorted order, so entries are written as xl/_rels/workbook.xml.rels,
    // then xl/workbook.xml, then xl/worksheets/..., whatever order the caller gave.
    for (auto& [path, text] : parts) entries.emplace_back(path, text);
    return makeZip(entries);
}

// One sheet named Sheet1 with the given rows inside sheetData.
inline std::string oneSheet(const std::string& rows, Entries extra = {}) {
    return makePackage({{"Sheet1", sheetDataXml(rows)}}, std::move(extra));
}

inline std::string sharedStringsXml(const std::vector<std::string>& items) {
    std::string s = std::string("<?xml version=\"1.0\"?><sst xmlns=\"") + kMainNs + "\">";
    // Items are inserted as written, so a test can put markup or entity references inside <t>.
    for (const auto& i : items) s += "<si><t>" + i + "</t></si>";
    return s + "</sst>";
}

// Why the reader refuses a package, or "opened" when it reads.
inline std::string openFailure(const std::string& bytes) {
    // Only XlsxError is turned into text; any other exception reaches the test.
    try {
        readXlsx(bytes, "t.xlsx");
    } catch (const XlsxError& e) {
        return e.what();
    }
    return "opened";
}

}  // namespace qz::test
