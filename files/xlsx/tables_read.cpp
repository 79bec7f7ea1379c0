/*
 * Reads table parts into table definitions. readSheetTables follows a worksheet's relationships to
 * each table part they name, and readTablePart parses that part with pugixml, taking its range,
 * name, header and totals counts, and column names.
 */
#include "files/xlsx/tables_read.h"

#include "files/xlsx/conditional.h"
#include "files/xlsx/xmlread.h"

namespace qz {

namespace {

// Column names escape characters XML cannot hold as _xHHHH_ (a line break is _x000a_).
std::string unescapeName(std::string_view s) {
    // A sequence is decoded only when its four characters are hex digits and the code is below
    // 0x80, so Q1_x000a_Sales reads as Q1, line break, Sales; anything else is copied as it
    // stands.
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
            unsigned code = 0;
            bool hex = true;
            for (std::size_t k = i + 2; k < i + 6; ++k) {
                const char c = s[k];
                const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
                if (d < 0) hex = false;
                code = code * 16 + static_cast<unsigned>(d < 0 ? 0 : d);
            }
            if (hex && code < 0x80) {
                out += static_cast<char>(code);
                i += 6;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

}  // namespace

std::optional<TableDef> readTablePart(std::string_view text, const std::string& sheetName) {
    // The view is copied into a buffer because the document is parsed in place.
    std::string buf(text);
    pugi::xml_document doc;
    xml::parseInPlace(doc, buf);
    const pugi::xml_node root = doc.document_element();
    auto ref = xml::attrValue(root, "ref");
    auto range = ref ? parseRangeRef(*ref) : std::nullopt;
    auto name = xml::attrValue(root, "displayName");
    if (!name) name = xml::attrValue(root, "name");
    // displayName is preferred to name. A missing or unparsable range, a missing name or an empty
    // name gives no table.
    if (!range || !name || name->empty()) return std::nullopt;
    TableDef t;
    t.name = std::string(*name);
    t.sheet = sheetName;
    t.ref = *range;
    // Missing counts mean one header row and no totals row; a negative count rejects the table.
    t.headerRows = static_cast<int>(xml::attrNumber(root, "headerRowCount").value_or(1));
    t.totalsRows = static_cast<int>(xml::attrNumber(root, "totalsRowCount").value_or(0));
    if (t.headerRows < 0 || t.totalsRows < 0) return std::nullopt;
    for (pugi::xml_node col : xml::children(xml::child(root, "tableColumns"), "tableColumn")) {
        auto colName = xml::attrValue(col, "name");
        // A column without a name keeps its place as an empty string.
        t.columns.emplace_back(colName ? unescapeName(*colName) : std::string());
    }
    return t;
}

std::vector<TableDef> readSheetTables(const Package& pkg, const std::string& sheetPath, const std::string& sheetName) {
    std::vector<TableDef> out;
    auto rels = pkg.readPart(relationshipsPathFor(sheetPath));
    if (!rels) return out;
    for (const Relationship& rel : readRelationshipList(*rels)) {
        // Relationships of other types and external targets are skipped.
        if (!rel.type.ends_with("/table") || rel.targetMode == "External") continue;
        auto text = pkg.readPart(resolveRelativeTarget(sheetPath, rel.target));
        if (!text) continue;
        if (auto t = readTablePart(*text, sheetName)) out.push_back(std::move(*t));
    }
    return out;
}

}  // namespace qz
