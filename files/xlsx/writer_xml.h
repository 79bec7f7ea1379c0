// The writer's XML pieces: the shared-string table of a save, cell and sheet
// XML, and the two ways of producing package bytes. Internal to the writer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/model/workbook.h"
#include "files/xlsx/package.h"
#include "files/xlsx/writer.h"
#include "files/xlsx/xml_patch.h"

namespace qz {

using xmlpatch::escapeXml;

// The shared-string table of the package being written.
struct StringIndex {
    std::unordered_map<std::string, int> ids;
    std::vector<std::string> added;  // texts new in this save, in index order
    int existing = 0;                // items the source part already holds

    std::optional<int> find(const std::string& text) const {
        auto it = ids.find(text);
        if (it == ids.end()) return std::nullopt;
        return it->second;
    }
    // Adds an existing item (a text met twice keeps its first index).
    void addExisting(std::string text) {
        ids.emplace(std::move(text), existing);
        ++existing;
    }
    // Adds a text new in this save unless indexed; returns its index.
    int add(const std::string& text) {
        auto [it, isNew] = ids.emplace(text, existing + static_cast<int>(added.size()));
        if (isNew) added.push_back(text);
        return it->second;
    }
};

// What the cell writer needs besides the cell.
struct CellWriteContext {
    const StringIndex* strings = nullptr;
    // The save's link list: formulas naming other books are written with
    // book numbers when it is not empty (links are added as met).
    std::vector<ExternalLink>* links = nullptr;
    // Set when style ids are not the cellXfs indices of the styles part
    // written (the reader folded its formats).
    const StylePartIndex* styleIds = nullptr;
    int styleIndex(int id) const { return styleIds ? styleIds->partIndex(id) : id; }
};

// The source worksheet part with the sheet's dirty marks applied (cells,
// columns, rows, merges, validations, or the whole sheet data after a
// structural change) and its changed settings written.
std::string patchSheet(std::string_view partText, const Sheet& sheet, const StringIndex& strings);

// Sheet XML pieces (SpreadsheetML main namespace, no prefix).
void appendCellXml(std::string& out, const Cell& cell, const CellWriteContext& ctx);
std::string cellXml(const Cell& cell, const CellWriteContext& ctx);
std::string sharedStringsXml(const std::vector<std::string>& texts);
// The same handed to `sink` in pieces of about a megabyte.
void writeSharedStrings(const std::vector<std::string>& texts, const ChunkSink& sink);
std::string colsXml(const Sheet& sheet, const CellWriteContext& ctx);
std::string sheetDataXml(const Sheet& sheet, const CellWriteContext& ctx);
// The same handed to `sink` in pieces of about a megabyte, ending at rows.
void writeSheetData(const Sheet& sheet, const CellWriteContext& ctx, const ChunkSink& sink);
std::string mergeCellsXml(const Sheet& sheet);
std::string rangeText(const CellRange& r);  // "A1" or "A1:C3", corners as stored

// The formula as written into an `f` element (without "=", book numbers for
// linked books, escaped).
std::string formulaXmlText(const std::string& formula, std::vector<ExternalLink>* links);

}  // namespace qz
