// Test helpers for written packages: entries of a zip in memory (inflated and
// raw), small packages assembled from part texts, and model comparisons.
#pragma once

#include <zip.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/model/address.h"
#include "engine/model/workbook.h"

namespace qz::test {

// One archive entry as zipEntries reads it.
struct ZipEntry {
    std::string data;  // inflated
    std::string raw;   // as stored (compressed)
    // The entry's compression method from its stat, e.g. ZIP_CM_STORE or ZIP_CM_DEFLATE, so tests
    // can check how a part was written.
    int method = 0;
};

// Every entry of an archive in memory, by name (in archive order in `order`).
inline std::map<std::string, ZipEntry> zipEntries(const std::string& bytes, std::vector<std::string>* order = nullptr) {
    // Keyed by name; for a repeated name emplace keeps the first entry.
    std::map<std::string, ZipEntry> out;
    zip_error_t err;
    zip_error_init(&err);
    // The buffer source does not free `bytes`, which must outlive the archive;
    // zip_open_from_source takes the source over only on success, hence the explicit free on
    // failure.
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
    zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
    if (!za) {
        if (src) zip_source_free(src);
        ADD_FAILURE() << "not a zip: " << zip_error_strerror(&err);
        return out;
    }
    zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        ZipEntry e;
        e.method = st.comp_method;
        // Each entry is read twice: pass 0 inflates into `data`, pass 1 with ZIP_FL_COMPRESSED
        // copies the stored bytes into `raw`; sizes come from the stat, size for data and
        // comp_size for raw, and empty entries are not read.
        for (int raw = 0; raw < 2; ++raw) {
            zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), raw ? ZIP_FL_COMPRESSED : 0);
            std::string& dst = raw ? e.raw : e.data;
            dst.resize(raw ? st.comp_size : st.size);
            // inflating checks the entry's CRC: a damaged entry fails here
            if (f && !dst.empty() && zip_fread(f, dst.data(), dst.size()) != static_cast<zip_int64_t>(dst.size()))
                ADD_FAILURE() << st.name << ": " << zip_file_strerror(f);
            if (f) zip_fclose(f);
        }
        // `order` keeps the archive's index order, which the name-sorted map loses.
        if (order) order->push_back(st.name);
        out.emplace(st.name, std::move(e));
    }
    // zip_discard closes the read-only archive without writing anything.
    zip_discard(za);
    return out;
}

// A package from part texts (path -> text), in the given order; `stored`
// keeps every entry uncompressed, else `level` (1 to 9) is zlib's
// compression level (0: libzip's default).
inline std::string makeZip(const std::vector<std::pair<std::string, std::string>>& parts, bool stored = false,
                           int level = 0) {
    zip_error_t err;
    zip_error_init(&err);
    // An empty in-memory buffer receives the archive; zip_source_keep adds a reference so the
    // source outlives zip_close, which would otherwise free it.
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
    zip_source_keep(src);
    // ZIP_TRUNCATE starts a new archive instead of trying to read the empty buffer as one.
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &err);
    for (const auto& [name, text] : parts) {
        // The source refers to `text` without copying it; this holds because `parts` lives past
        // zip_close, where the data is read.
        zip_source_t* s = zip_source_buffer(za, text.data(), text.size(), 0);
        const zip_int64_t index = zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_UTF_8);
        // Compression is set per entry by index; with `stored` false and level 0 nothing is set
        // and libzip's default applies.
        if (stored) zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        else if (level > 0)
            zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, static_cast<zip_uint32_t>(level));
    }
    // zip_close writes the finished archive into `src`.
    zip_close(za);
    // The written source is reopened, sized with zip_source_stat and read into the string in one
    // call.
    zip_source_open(src);
    zip_stat_t st;
    zip_source_stat(src, &st);
    std::string out(st.size, '\0');
    zip_source_read(src, out.data(), out.size());
    zip_source_close(src);
    // Drops the reference added by zip_source_keep.
    zip_source_free(src);
    return out;
}

// Whole-file binary read; a missing file gives an empty string.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A package of worksheets (name, inner XML of the worksheet element) with
// the parts every package needs; `extra` parts replace or join them.
inline std::string sheetsPackage(const std::vector<std::pair<std::string, std::string>>& sheets,
                                 std::vector<std::pair<std::string, std::string>> extra = {},
                                 const std::string& workbookExtra = "") {
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::string overrides, sheetEls, rels;
    std::vector<std::pair<std::string, std::string>> parts;
    // Sheet i is numbered i + 1 throughout: with two sheets, sheet1.xml gets sheetId 1 and rId1,
    // sheet2.xml sheetId 2 and rId2, and each gets its own content type override.
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        overrides += "<Override PartName=\"/xl/worksheets/sheet" + n +
                     ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        // Names go into the attribute unescaped, so they must be free of quotes, ampersands and
        // angle brackets.
        sheetEls += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
    }
    // Content types, root relationships, workbook and workbook relationships come first, then the
    // worksheets, in that order in the zip.
    parts.push_back({"[Content_Types].xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                     "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                     "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                     "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>" +
                         overrides + "</Types>"});
    parts.push_back({"_rels/.rels",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" Type=\"" + rel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"});
    // `workbookExtra` lands after the sheets element, inside workbook.
    parts.push_back({"xl/workbook.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel +
                                            "\"><sheets>" + sheetEls + "</sheets>" + workbookExtra + "</workbook>"});
    parts.push_back({"xl/_rels/workbook.xml.rels",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                         rels + "</Relationships>"});
    for (std::size_t i = 0; i < sheets.size(); ++i)
        parts.push_back({"xl/worksheets/sheet" + std::to_string(i + 1) + ".xml",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet xmlns=\"" + main + "\" xmlns:r=\"" + rel + "\">" +
                             sheets[i].second + "</worksheet>"});
    // An extra part whose path matches a generated one replaces its text in place, keeping its
    // position; any other path is appended after the worksheets.
    for (auto& e : extra) {
        bool replaced = false;
        for (auto& p : parts)
            if (p.first == e.first) {
                p.second = e.second;
                replaced = true;
            }
        if (!replaced) parts.push_back(e);
    }
    return makeZip(parts);
}

// A one-sheet package with no extra workbook content.
inline std::string minimalPackage(const std::string& sheetInner, std::vector<std::pair<std::string, std::string>> extra = {},
                                  const std::string& sheetName = "Sheet1") {
    return sheetsPackage({{sheetName, sheetInner}}, std::move(extra));
}

// Cells that differ between two sheets, described (empty when equal).
inline std::string cellDifferences(const Sheet& a, const Sheet& b) {
    std::ostringstream o;
    auto describeCell = [](const Cell* c) {
        if (!c) return std::string("(none)");
        return describe(c->value) + " f=" + c->formulaText() + " s=" + std::to_string(c->styleId);
    };
    // Two cells count as equal when value, formula text and style id all match.
    auto same = [](const Cell& x, const Cell& y) {
        return x.value.identical(y.value) && x.formulaText() == y.formulaText() && x.styleId == y.styleId;
    };
    int shown = 0;
    // Cells of `a` come first; a blank, unstyled cell of `a` that is absent from `b` is not a
    // difference, so a writer may drop such cells.
    for (const Cell& c : a.cells) {
        const Cell* d = b.cells.find(c.row, c.col);
        if (d && same(c, *d)) continue;
        // an empty unstyled cell may be left out
        if (!d && !c.hasFormula() && c.value.isNull() && c.styleId == 0) continue;
        // `shown` counts every difference, printed or not: with seven differing cells in `a`, five
        // are printed, and cells only in `b` are then printed while the count is below ten, so
        // three more.
        if (shown++ < 5) o << cellKey(c.row, c.col) << ": " << describeCell(&c) << " vs " << describeCell(d) << "\n";
    }
    // A cell only in `b` counts when it has a formula, a value or a style.
    for (const Cell& c : b.cells)
        if (!a.cells.find(c.row, c.col) && (c.hasFormula() || !c.value.isNull() || c.styleId != 0))
            if (shown++ < 10) o << cellKey(c.row, c.col) << ": (none) vs " << describeCell(&c) << "\n";
    // An empty string means the sheets match.
    return o.str();
}

// A fresh folder of its own for each test, removed afterwards.
class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id, suite and test name keep folders apart; remove_all first clears one left by
        // an earlier run with the same name.
        dir = std::filesystem::temp_directory_path() /
              ("qz-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // The folder's entries, hidden ones included, sorted.
    std::vector<std::string> names() const {
        // directory_iterator lists neither . nor .. and has no set order, hence the sort.
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::filesystem::path dir;
};

}  // namespace qz::test
