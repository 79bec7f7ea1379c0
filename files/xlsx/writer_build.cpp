// Building a new package from the model alone, and writeXlsx choosing
// between building and patching.
#include <algorithm>

#include "files/xlsx/links_read.h"
#include "files/xlsx/links_write.h"
#include "files/xlsx/styles_write.h"
#include "files/xlsx/writer_xml.h"
#include "files/xlsx/writer_cf.h"
#include "files/xlsx/writer_package.h"
#include "files/xlsx/writer_rels.h"
#include "files/xlsx/writer_sheet.h"

namespace qz {

namespace {

const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

std::string packageRels() {
    return std::string(kDeclaration) + "<Relationships xmlns=\"" + rels::kPackageRels +
           "\"><Relationship Id=\"rId1\" Type=\"" + rels::relType("officeDocument") +
           "\" Target=\"xl/workbook.xml\"/><Relationship Id=\"rId2\" "
           "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
           "Target=\"docProps/core.xml\"/><Relationship Id=\"rId3\" Type=\"" +
           rels::relType("extended-properties") + "\" Target=\"docProps/app.xml\"/></Relationships>";
}

std::string contentTypesXml(std::size_t sheets) {
    std::string o = std::string(kDeclaration) + "<Types xmlns=\"" + rels::kContentTypes + "\">\n";
    o += "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n";
    o += "<Default Extension=\"xml\" ContentType=\"application/xml\"/>\n";
    auto over = [&](const std::string& part, const std::string& type) {
        o += "<Override PartName=\"" + part + "\" ContentType=\"" + type + "\"/>\n";
    };
    over("/xl/workbook.xml", kMainType);
    over("/xl/styles.xml", kStylesType);
    over("/xl/sharedStrings.xml", kSharedStringsType);
    over("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
    over("/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml");
    for (std::size_t i = 1; i <= sheets; ++i) over("/xl/worksheets/sheet" + std::to_string(i) + ".xml", kWorksheetType);
    return o + "</Types>";
}

std::string coreXml(const Workbook& wb) {
    return std::string(kDeclaration) +
           "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
           "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
           "<dc:title>" + escapeXml(wb.name) + "</dc:title><dc:creator>QZ Rare</dc:creator></cp:coreProperties>";
}

std::string appXml(std::size_t sheets) {
    return std::string(kDeclaration) +
           "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
           "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\"><Application>QZ Rare"
           "</Application><HeadingPairs><vt:vector size=\"2\" baseType=\"variant\"><vt:variant><vt:lpstr>Worksheets"
           "</vt:lpstr></vt:variant><vt:variant><vt:i4>" + std::to_string(sheets) +
           "</vt:i4></vt:variant></vt:vector></HeadingPairs></Properties>";
}

std::string workbookXml(const Workbook& wb) {
    std::string o = std::string(kDeclaration) +
                    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
                    rels::kOfficeRel + "\">" + (wb.date1904 ? "<workbookPr date1904=\"1\"/>" : "") + "<sheets>";
    for (std::size_t i = 0; i < wb.sheetCount(); ++i) {
        std::string n = std::to_string(i + 1);
        o += "<sheet name=\"" + escapeXml(wb.sheet(i).name) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    }
    o += "</sheets></workbook>";
    // the hidden name programs pair with an auto-filter (some drop the filter without it)
    for (std::size_t i = 0; i < wb.sheetCount(); ++i)
        if (wb.sheet(i).autoFilter) o = setFilterDatabaseName(o, i, wb.sheet(i));
    return o;
}

std::string workbookRelsXml(std::size_t sheets) {
    std::string o = std::string(kDeclaration) + "<Relationships xmlns=\"" + rels::kPackageRels + "\">";
    for (std::size_t i = 1; i <= sheets; ++i)
        o += "<Relationship Id=\"rId" + std::to_string(i) + "\" Type=\"" + rels::relType("worksheet") +
             "\" Target=\"worksheets/sheet" + std::to_string(i) + ".xml\"/>";
    o += "<Relationship Id=\"rId" + std::to_string(sheets + 1) + "\" Type=\"" + rels::relType("styles") +
         "\" Target=\"styles.xml\"/>";
    o += "<Relationship Id=\"rId" + std::to_string(sheets + 2) + "\" Type=\"" + rels::relType("sharedStrings") +
         "\" Target=\"sharedStrings.xml\"/>";
    return o + "</Relationships>";
}

// An archive with no entries: the base the new parts are "patched" into, so
// charts and links use the same code as a patched package.
const std::string& emptyArchive() {
    static const std::string bytes = std::string("PK\x05\x06", 4) + std::string(18, '\0');
    return bytes;
}

bool opensAsArchive(const std::shared_ptr<const std::string>& bytes) {
    try {
        Package{bytes};
        return true;
    } catch (const XlsxError&) {
        return false;
    }
}

}  // namespace

void buildPackageTo(const Workbook& wb, std::vector<ExternalLink>& links, SaveNotes& notes, PackageOutput& out) {
    notes.built = true;
    StringIndex strings;
    // Sized for every text cell up front: a large sheet of distinct texts
    // would rehash the index again and again.
    std::size_t textCells = 0;
    for (const auto& sheet : wb.sheets)
        for (const Cell& c : sheet->cells) textCells += !c.hasFormula() && c.value.isText();
    strings.ids.reserve(textCells);
    for (const auto& sheet : wb.sheets)
        for (const Cell& c : sheet->cells)
            if (!c.hasFormula() && c.value.isText()) strings.add(c.value.asText());

    std::vector<CfPlan> plans;
    std::vector<DxfStyle> dxfs;
    std::vector<int> firstDxf;
    for (std::size_t i = 0; i < wb.sheetCount(); ++i) {
        plans.push_back(planConditionalFormats("", {}, wb.sheet(i), {}, true));
        firstDxf.push_back(static_cast<int>(dxfs.size()));
        dxfs.insert(dxfs.end(), plans.back().newDxfs.begin(), plans.back().newDxfs.end());
    }

    const std::size_t n = wb.sheetCount();
    ReplacementSet set;
    set.put("_rels/.rels", packageRels());
    set.put("[Content_Types].xml", contentTypesXml(n));
    set.put("docProps/core.xml", coreXml(wb));
    set.put("docProps/app.xml", appXml(n));
    set.put("xl/workbook.xml", workbookXml(wb));
    set.put("xl/_rels/workbook.xml.rels", workbookRelsXml(n));
    set.put("xl/styles.xml", stylesXml(wb, dxfs));
    // Generated into the compressor as the archive is written, like the sheets.
    set.putGenerated("xl/sharedStrings.xml",
                     [&strings](const ChunkSink& sink) { writeSharedStrings(strings.added, sink); });

    auto empty = std::make_shared<const std::string>(emptyArchive());
    Package pkg(empty);
    PatchContext ctx(pkg, set);
    CellWriteContext cells{&strings, links.empty() ? nullptr : &links};
    for (std::size_t i = 0; i < n; ++i) {
        const std::string path = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
        set.put(path, "");  // keeps sheet parts in order before chart parts
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::string path = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
        auto drawingRel = writeSheetCharts(wb, i, path, "", true, ctx, notes.charts);
        std::string cf = plans[i].rewrite ? conditionalFormattingXml(plans[i], firstDxf[i]) : std::string();
        if (cells.links) {
            // Formulas naming other books may add to the save's link list,
            // which the link parts below need complete: written now.
            set.put(path, newSheetXml(wb.sheet(i), cells, cf, drawingRel));
        } else {
            // Generated into the compressor as the archive is written.
            const Sheet& sheet = wb.sheet(i);
            set.putGenerated(path, [&sheet, cells, cf = std::move(cf), drawingRel](const ChunkSink& sink) {
                writeNewSheet(sheet, cells, cf, drawingRel, std::nullopt, sink);
            });
        }
        notes.sheetParts.emplace_back(i, path);
    }
    ctx.commitShared(false);
    if (!links.empty()) {
        Workbook view = wb;
        view.externalLinks = links;
        writeExternalLinkParts(set, view, [&](const std::string& p) { return ctx.read(p); });
    }
    buildArchive(set, out);
}

void writeXlsxTo(Workbook& wb, PackageOutput& out, bool keepMacros) {
    // The save's link list: every formula written below uses it.
    auto links = collectExternalLinks(wb.sheets, wb.externalLinks.value_or(std::vector<ExternalLink>{}));
    SaveNotes notes;
    const auto& source = wb.sourceBytes;
    // An archive is patched whatever its first bytes say (the reader opened
    // it through its directory): a package written anew would lose the
    // parts the model does not hold.
    const bool patch = source && (keepMacros || opensAsArchive(source));
    if (patch)
        patchPackageTo(wb, source, keepMacros, links, notes, out);
    else
        buildPackageTo(wb, links, notes, out);
    // Only a save that succeeded changes the workbook: the completed links,
    // and where new sheets and charts now live, so the next save of these
    // bytes patches them in place instead of adding them again.
    if (!links.empty()) wb.externalLinks = links;
    for (const auto& [sheet, path] : notes.sheetParts) wb.mutSheet(sheet).sourcePart = path;
    if (notes.built) wb.stylePart.reset();
    for (const WrittenChart& w : notes.charts) {
        SheetChart& chart = wb.mutSheet(w.sheet).charts.mut()[w.chart];
        chart.drawingPath = w.drawingPath;
        chart.anchorIndex = w.anchorIndex;
    }
}

std::string writeXlsx(Workbook& wb, bool keepMacros) {
    StringOutput out;
    writeXlsxTo(wb, out, keepMacros);
    return out.take();
}

}  // namespace qz
