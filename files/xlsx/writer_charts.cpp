// Charts of one sheet in the written package: moved anchors in the drawing
// parts they came from, and charts added in the window as new chart parts
// anchored in the sheet's drawing (a new drawing when the sheet has none).
#include <cctype>
#include <map>
#include <set>

#include "files/xlsx/writer_drawing.h"
#include "files/xlsx/writer_package.h"
#include "files/xlsx/writer_rels.h"
#include "files/xlsx/xml_patch.h"

namespace qz {

namespace xp = xmlpatch;

namespace {

// The drawing part a worksheet part already points at, if any.
std::optional<std::string> existingDrawing(std::string_view sheetText, const std::string& sheetPath,
                                           const PatchContext& ctx) {
    // Follows the worksheet root's drawing child through its relationship id to the resolved
    // target path. Any broken link yields nothing: no root, no drawing element, no id attribute,
    // no relationships part, no matching relationship, or a target the package does not hold.
    auto root = xp::rootElement(sheetText);
    if (!root) return std::nullopt;
    auto el = xp::firstChild(sheetText, *root, "drawing");
    if (!el) return std::nullopt;
    auto id = xp::attrLocal(el->startTag(sheetText), "id");
    auto relsText = ctx.read(relationshipsPathFor(sheetPath));
    if (!id || !relsText) return std::nullopt;
    // The id attribute is XML-decoded first, so an escaped id still matches the plain id in the
    // relationships part.
    auto rel = rels::byId(*relsText, xp::decodeXml(*id));
    if (!rel) return std::nullopt;
    std::string path = resolveRelativeTarget(sheetPath, rel->target);
    if (!ctx.exists(path)) return std::nullopt;
    return path;
}

}  // namespace

// Returns a relationship id only when a new drawing part was created and linked from the sheet's
// relationships. It returns nothing when existing charts were only updated, or when the added
// charts went into a drawing the sheet already had. Each chart written new is recorded in
// `written` with its drawing path and anchor index.
std::optional<std::string> writeSheetCharts(const Workbook& wb, std::size_t sheetIndex, const std::string& sheetPath,
                                            std::string_view sheetText, bool newPart, PatchContext& ctx,
                                            std::vector<WrittenChart>& written) {
    const Sheet& sheet = wb.sheet(sheetIndex);
    const auto& charts = *sheet.charts;

    // A chart lives in the package when it came from one of this sheet's
    // drawings; anything else is written new.
    std::set<std::string> sheetDrawings;
    // For a new part the set stays empty, so every chart fails inPackage and is written new.
    if (!newPart)
        if (auto relsText = ctx.read(relationshipsPathFor(sheetPath)))
            for (const auto& r : rels::relationships(*relsText))
                if (r.type == rels::relType("drawing")) sheetDrawings.insert(resolveRelativeTarget(sheetPath, r.target));
    // A chart counts as already written only if it has both a drawing path and an anchor index,
    // and that drawing is one of this sheet's drawing relationships and exists.
    auto inPackage = [&](const SheetChart& c) {
        return c.drawingPath && c.anchorIndex && sheetDrawings.count(*c.drawingPath) && ctx.exists(*c.drawingPath);
    };

    // Series references the model moved (renamed sheets, inserted rows) reach
    // the chart parts they were read from.
    for (const auto& c : charts) {
        if (!inPackage(c)) continue;
        auto relsText = ctx.read(relationshipsPathFor(*c.drawingPath));
        if (!relsText) continue;
        for (const auto& r : rels::relationships(*relsText)) {
            // The chart part is matched by file name: the target's last segment, lowercased, must
            // equal the id plus ".xml". For example, "../charts/Chart3.xml" gives "chart3.xml",
            // which matches id "chart3". A target without '/' makes rfind return npos, and npos +
            // 1 wraps to 0, so the whole target is used.
            std::string target = r.target, base = target.substr(target.rfind('/') + 1);
            for (auto& ch : base) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (base != c.id + ".xml") continue;
            const std::string chartPath = resolveRelativeTarget(*c.drawingPath, target);
            if (auto text = ctx.read(chartPath)) {
                std::string out = rewriteChartSeries(*text, c, wb.theme);
                // A part is stored only if the rewrite changed it, so untouched chart parts stay
                // as read.
                if (out != *text) ctx.set.put(chartPath, std::move(out));
            }
            break;
        }
    }

    // Anchors are rewritten only when the sheet marks its drawings dirty. Grouping by drawing path
    // means each drawing part is read and spliced once for all of its charts.
    if (!newPart && sheet.dirtyDrawings) {
        std::map<std::string, std::vector<SheetChart>> byDrawing;
        for (const auto& c : charts)
            if (inPackage(c)) byDrawing[*c.drawingPath].push_back(c);
        for (const auto& [path, list] : byDrawing) {
            auto text = ctx.read(path);
            if (!text) continue;
            std::string out = rewriteDrawingAnchors(*text, list, sheet);
            if (out != *text) ctx.set.put(path, std::move(out));
        }
    }

    // Indices into `charts` of the charts written new, in model order. WrittenChart entries refer
    // to them below.
    std::vector<std::size_t> added;
    for (std::size_t i = 0; i < charts.size(); ++i)
        if (!inPackage(charts[i])) added.push_back(i);
    if (added.empty()) return std::nullopt;

    std::optional<std::string> drawingPath = newPart ? std::nullopt : existingDrawing(sheetText, sheetPath, ctx);
    const bool newDrawing = !drawingPath;
    if (newDrawing) {
        drawingPath = ctx.freePath("xl/drawings/drawing", ".xml");
        // The placeholder is overwritten with the finished drawing text further down.
        ctx.set.put(*drawingPath, "");  // reserved
    }
    const std::string drawingRelsPath = relationshipsPathFor(*drawingPath);
    std::string drawingText = newDrawing ? std::string() : ctx.read(*drawingPath).value_or("");
    std::string drawingRels = ctx.read(drawingRelsPath).value_or(rels::emptyPart());
    const std::string prefix = newDrawing ? "xdr" : drawingPrefix(drawingText);
    // Shape ids start at 2 in a new drawing, or one past the largest cNvPr id in an existing one.
    // Each added anchor takes the next id.
    int shapeId = newDrawing ? 2 : nextShapeId(drawingText);

    std::string anchors;
    for (std::size_t i : added) {
        std::string chartPath = ctx.freePath("xl/charts/chart", ".xml");
        ctx.set.put(chartPath, chartPartXml(charts[i]));
        ctx.declare("/" + chartPath, kChartType);
        // The id is drawn from the relationships text as updated by earlier iterations, so charts
        // added in one call get distinct ids.
        std::string rid = rels::nextId(drawingRels);
        drawingRels = rels::add(drawingRels, rid, rels::relType("chart"), rels::relativeTarget(*drawingPath, chartPath));
        anchors += chartAnchorXml(charts[i], rid, shapeId++, prefix);
    }
    // appendAnchors sets `before` to the number of anchors already present; it stays 0 for a new
    // drawing. The k-th added chart gets anchor index before + k: a drawing with 2 anchors gaining
    // 3 charts gives indices 2, 3 and 4.
    int before = 0;
    std::string text = newDrawing ? newDrawingXml(anchors) : appendAnchors(drawingText, anchors, before);
    ctx.set.put(*drawingPath, std::move(text));
    ctx.set.put(drawingRelsPath, std::move(drawingRels));
    for (std::size_t k = 0; k < added.size(); ++k)
        written.push_back({sheetIndex, added[k], *drawingPath, before + static_cast<int>(k)});
    // An existing drawing is already linked from the sheet, so nothing more is needed.
    if (!newDrawing) return std::nullopt;

    // A new drawing needs its content type declared and a drawing relationship in the sheet's
    // relationships part, which is started empty if absent.
    ctx.declare("/" + *drawingPath, kDrawingType);
    const std::string sheetRelsPath = relationshipsPathFor(sheetPath);
    std::string sheetRels = ctx.read(sheetRelsPath).value_or(rels::emptyPart());
    std::string rid = rels::nextId(sheetRels);
    sheetRels = rels::add(sheetRels, rid, rels::relType("drawing"), rels::relativeTarget(sheetPath, *drawingPath));
    ctx.set.put(sheetRelsPath, std::move(sheetRels));
    return rid;
}

}  // namespace qz
