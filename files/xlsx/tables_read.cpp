#include "files/xlsx/tables_read.h"

#include "files/xlsx/conditional.h"
#include "files/xlsx/xmlread.h"

namespace qz {

std::optional<TableDef> readTablePart(std::string_view text, const std::string& sheetName) {
    std::string buf(text);
    pugi::xml_document doc;
    xml::parseInPlace(doc, buf);
    const pugi::xml_node root = doc.document_element();
    auto ref = xml::attrValue(root, "ref");
    auto range = ref ? parseRangeRef(*ref) : std::nullopt;
    auto name = xml::attrValue(root, "displayName");
    if (!name) name = xml::attrValue(root, "name");
    if (!range || !name || name->empty()) return std::nullopt;
    TableDef t;
    t.name = std::string(*name);
    t.sheet = sheetName;
    t.ref = *range;
    t.headerRows = static_cast<int>(xml::attrNumber(root, "headerRowCount").value_or(1));
    t.totalsRows = static_cast<int>(xml::attrNumber(root, "totalsRowCount").value_or(0));
    if (t.headerRows < 0 || t.totalsRows < 0) return std::nullopt;
    for (pugi::xml_node col : xml::children(xml::child(root, "tableColumns"), "tableColumn")) {
        auto colName = xml::attrValue(col, "name");
        t.columns.emplace_back(colName ? std::string(*colName) : std::string());
    }
    return t;
}

std::vector<TableDef> readSheetTables(const Package& pkg, const std::string& sheetPath, const std::string& sheetName) {
    std::vector<TableDef> out;
    auto rels = pkg.readPart(relationshipsPathFor(sheetPath));
    if (!rels) return out;
    for (const Relationship& rel : readRelationshipList(*rels)) {
        if (!rel.type.ends_with("/table") || rel.targetMode == "External") continue;
        auto text = pkg.readPart(resolveRelativeTarget(sheetPath, rel.target));
        if (!text) continue;
        if (auto t = readTablePart(*text, sheetName)) out.push_back(std::move(*t));
    }
    return out;
}

}  // namespace qz
