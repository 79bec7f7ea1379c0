// Sheet settings written into worksheet parts: frozen panes, zoom and grid
// lines (sheetViews), tab colour, auto-filter range and page setup. In a
// patched part only what differs from the part as read is changed.
#include <algorithm>
#include <cmath>

#include "engine/model/address.h"
#include "engine/model/numeric_text.h"
#include "files/xlsx/styles_write.h"
#include "files/xlsx/writer_sheet.h"
#include "files/xlsx/xml_patch.h"

namespace qz {

namespace xp = xmlpatch;

namespace {

std::string num(double v) { return numberToText(v); }

int zoomScale(double zoom) {
    if (!std::isfinite(zoom) || zoom <= 0) return 100;
    return std::clamp(static_cast<int>(std::lround(zoom)), 10, 400);
}

// Called only when something is frozen: rows and columns give bottomRight, rows only bottomLeft,
// columns only topRight.
std::string activePane(const Sheet& s) {
    if (s.freezeRow > 0 && s.freezeCol > 0) return "bottomRight";
    return s.freezeRow > 0 ? "bottomLeft" : "topRight";
}

// xSplit counts frozen columns and ySplit frozen rows; topLeftCell is the first unfrozen cell.
// freezeRow 2, freezeCol 0 gives xSplit 0, ySplit 2, topLeftCell at row 3, column 1, and
// activePane bottomLeft.
std::string paneXml(const Sheet& s) {
    if (s.freezeRow <= 0 && s.freezeCol <= 0) return {};
    std::string o = "<pane xSplit=\"" + std::to_string(std::max(0, s.freezeCol)) + "\" ySplit=\"" +
                    std::to_string(std::max(0, s.freezeRow)) + "\"";
    o += " topLeftCell=\"" + cellKey(std::max(1, s.freezeRow + 1), std::max(1, s.freezeCol + 1)) +
         "\" activePane=\"" + activePane(s) + "\" state=\"frozen\"/>";
    return o;
}

// Which panes exist under the current freeze; any other name gives false, so its selection is
// dropped.
bool paneExists(const Sheet& s, std::string_view pane) {
    if (pane == "topLeft") return true;
    if (pane == "topRight") return s.freezeCol > 0;
    if (pane == "bottomLeft") return s.freezeRow > 0;
    if (pane == "bottomRight") return s.freezeRow > 0 && s.freezeCol > 0;
    return false;
}

const char* paperCode(PaperSize size) {
    // Letter and every unlisted size give "1".
    switch (size) {
        case PaperSize::Legal: return "5";
        case PaperSize::A4: return "9";
        case PaperSize::Letter: break;
    }
    return "1";
}

const char* orientationText(PageOrientation o) { return o == PageOrientation::Landscape ? "landscape" : "portrait"; }

// Changes attributes of the root's first child `name` (no change when absent).
template <class F>
std::string editChildTag(std::string_view text, std::string_view name, F&& edit) {
    auto root = xp::rootElement(text);
    if (!root) return std::string(text);
    auto el = xp::firstChild(text, *root, name);
    if (!el) return std::string(text);
    std::string tag = edit(std::string(el->startTag(text)));
    return xp::splice(text, el->begin, el->openEnd, tag);
}

// Sets or inserts a child of sheetPr (tabColor first, pageSetUpPr last).
std::string putSheetPrChild(std::string_view text, std::string_view name, const std::string& xml) {
    auto root = xp::rootElement(text);
    if (!root) return std::string(text);
    const std::string prefix(xp::prefixOf(root->qname));
    auto pr = xp::firstChild(text, *root, "sheetPr");
    // With no sheetPr, one is created around xml at its place among the worksheet's children.
    if (!pr) {
        if (xml.empty()) return std::string(text);
        return xp::insertChildInOrder(text, *root, "sheetPr", xp::worksheetOrder(),
                                      xp::withPrefix("<sheetPr>" + xml + "</sheetPr>", prefix));
    }
    // An existing child is replaced, and removed when xml is empty; the sheetPr itself is kept
    // even when it is left empty.
    if (auto el = xp::firstChild(text, *pr, name))
        return xp::splice(text, el->begin, el->end, xp::withPrefix(xml, prefix));
    if (xml.empty()) return std::string(text);
    static const std::vector<std::string_view> order{"tabColor", "outlinePr", "pageSetUpPr"};
    return xp::insertChildInOrder(text, *pr, name, order, xp::withPrefix(xml, prefix));
}

}  // namespace

// ---- new parts ---------------------------------------------------------------

std::string sheetViewsXml(const Sheet& s) {
    // Writes one view, for workbook view 0.
    return "<sheetViews><sheetView workbookViewId=\"0\" zoomScale=\"" + std::to_string(zoomScale(s.zoom)) +
           "\" showGridLines=\"" + (s.showGridLines ? "1" : "0") + "\">" + paneXml(s) + "</sheetView></sheetViews>";
}

std::string sheetPrXml(const Sheet& s) {
    std::string inner;
    if (s.tabColor) inner += "<tabColor rgb=\"" + argbColor(*s.tabColor) + "\"/>";
    // fitToPage is written only when the fit is not Actual.
    if (s.pageSetup && s.pageSetup->fit != PrintFit::Actual) inner += "<pageSetUpPr fitToPage=\"1\"/>";
    return inner.empty() ? std::string() : "<sheetPr>" + inner + "</sheetPr>";
}

std::string autoFilterXml(const Sheet& s) {
    if (!s.autoFilter) return {};
    const CellRange& r = *s.autoFilter;
    return "<autoFilter ref=\"" + cellKey(r.r1, r.c1) + ":" + cellKey(r.r2, r.c2) + "\"/>";
}

namespace {
std::string fitAttrs(const PageSetup& p) {
    // Page fits one page each way; Width fits one page wide with fitToHeight 0; Actual writes no
    // fit attributes.
    if (p.fit == PrintFit::Page) return " fitToWidth=\"1\" fitToHeight=\"1\"";
    if (p.fit == PrintFit::Width) return " fitToWidth=\"1\" fitToHeight=\"0\"";
    return {};
}
std::string headerFooterXml(const PageSetup& p) {
    // Nothing when both are empty; the texts are XML-escaped.
    if (p.header.empty() && p.footer.empty()) return {};
    std::string o = "<headerFooter>";
    if (!p.header.empty()) o += "<oddHeader>" + escapeXml(p.header) + "</oddHeader>";
    if (!p.footer.empty()) o += "<oddFooter>" + escapeXml(p.footer) + "</oddFooter>";
    return o + "</headerFooter>";
}
std::string marginsXml(const PageMargins& m) {
    // Header and footer margins are always written as 0.3.
    return "<pageMargins left=\"" + num(m.left) + "\" right=\"" + num(m.right) + "\" top=\"" + num(m.top) +
           "\" bottom=\"" + num(m.bottom) + "\" header=\"0.3\" footer=\"0.3\"/>";
}
}  // namespace

std::string printSettingsXml(const Sheet& s) {
    // Nothing without page settings; otherwise printOptions, pageMargins, pageSetup and
    // headerFooter follow in that order.
    if (!s.pageSetup) return {};
    const PageSetup& p = *s.pageSetup;
    std::string o;
    if (p.printGridlines) o += "<printOptions gridLines=\"1\"/>";
    o += marginsXml(p.margins);
    o += "<pageSetup";
    o += std::string(" paperSize=\"") + paperCode(p.size) + "\"";
    o += fitAttrs(p) + " orientation=\"" + orientationText(p.orientation) + "\"/>";
    o += headerFooterXml(p);
    return o;
}

// ---- patched parts --------------------------------------------------------------

std::string applySheetView(std::string_view text, const Sheet& m, const Sheet& src) {
    // The zooms count as the same when they clamp to the same scale or are equal as stored: 99.6
    // and 100 both give 100, so the view is not rewritten.
    const bool zoomSame = zoomScale(m.zoom) == zoomScale(src.zoom) || m.zoom == src.zoom;
    const bool gridSame = m.showGridLines == src.showGridLines;
    const bool paneSame = m.freezeRow == src.freezeRow && m.freezeCol == src.freezeCol;
    if (zoomSame && gridSame && paneSame) return std::string(text);
    auto root = xp::rootElement(text);
    if (!root) return std::string(text);
    const std::string prefix(xp::prefixOf(root->qname));
    auto views = xp::firstChild(text, *root, "sheetViews");
    // The view is looked for under sheetViews, or directly under the root when there is no
    // sheetViews.
    std::optional<xp::Element> view = xp::firstChild(text, views ? *views : *root, "sheetView");
    // No view to edit: the whole sheetViews is replaced by the model's.
    if (!view) return putWorksheetChild(text, "sheetViews", sheetViewsXml(m));

    std::string tag(view->startTag(text));
    if (!zoomSame) tag = xp::setAttr(tag, "zoomScale", std::to_string(zoomScale(m.zoom)));
    if (!gridSame) tag = xp::setAttr(tag, "showGridLines", m.showGridLines ? "1" : "0");
    std::string inner(view->inner(text));
    if (!paneSame) {
        // Rebuild the pane and keep the selections that still have a pane to live in.
        std::string body;
        std::string_view all = text;
        for (const auto& c : xp::children(all, *view)) {
            std::string_view local = xp::localName(c.qname);
            if (local == "pane") continue;
            // A selection without a pane attribute is kept; one naming a pane the new freeze lacks
            // is dropped.
            if (local == "selection") {
                auto pane = xp::attr(c.startTag(all), "pane");
                if (pane && !paneExists(m, *pane)) continue;
            }
            body += c.whole(all);
        }
        // The new pane goes first, before the kept children; with nothing frozen it is empty and
        // the pane is removed.
        inner = xp::withPrefix(paneXml(m), prefix) + body;
    }
    std::string el;
    // A self-closing view that still has no content stays self-closing, with only its attributes
    // changed.
    if (view->selfClosing && inner.empty()) {
        el = tag;
    } else {
        if (view->selfClosing) {
            // The tag is opened by cutting at its last '/' and trimming spaces and tabs:
            // `<sheetView workbookViewId="0"/>` becomes `<sheetView workbookViewId="0">`.
            tag = tag.substr(0, tag.rfind('/'));
            while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t')) tag.pop_back();
            tag += ">";
        }
        el = tag + inner + "</" + std::string(view->qname) + ">";
    }
    return xp::splice(text, view->begin, view->end, el);
}

std::string applyTabColor(std::string_view text, const Sheet& m, const Sheet& src) {
    if (m.tabColor == src.tabColor) return std::string(text);
    // Colours that write the same ARGB text count as unchanged, even when stored differently.
    if (src.tabColor && m.tabColor && argbColor(*m.tabColor) == argbColor(*src.tabColor)) return std::string(text);
    // A model without a colour passes empty xml, which removes tabColor.
    return putSheetPrChild(text, "tabColor", m.tabColor ? "<tabColor rgb=\"" + argbColor(*m.tabColor) + "\"/>" : "");
}

std::string applyAutoFilter(std::string_view text, const Sheet& m, const Sheet& src) {
    if (m.autoFilter == src.autoFilter) return std::string(text);
    // The element is rewritten as a whole; a model without a filter gives "", which removes it.
    return putWorksheetChild(text, "autoFilter", autoFilterXml(m));
}

std::string applyPageSetup(std::string_view text, const Sheet& m, const Sheet& src) {
    // A model without page settings changes nothing, so the part's elements are kept.
    if (!m.pageSetup || m.pageSetup == src.pageSetup) return std::string(text);
    if (!src.pageSetup) {
        // Nothing to keep: the part held no page settings at all.
        std::string out(text);
        auto root = xp::rootElement(out);
        std::string prefix(xp::prefixOf(root->qname));
        // Every element is written from the model, each at its own place in the child order.
        if (m.pageSetup->fit != PrintFit::Actual) out = putSheetPrChild(out, "pageSetUpPr", "<pageSetUpPr fitToPage=\"1\"/>");
        const PageSetup& p = *m.pageSetup;
        if (p.printGridlines) out = putWorksheetChild(out, "printOptions", "<printOptions gridLines=\"1\"/>");
        out = putWorksheetChild(out, "pageMargins", marginsXml(p.margins));
        std::string setup = "<pageSetup";
        setup += std::string(" paperSize=\"") + paperCode(p.size) + "\"";
        setup += fitAttrs(p) + " orientation=\"" + orientationText(p.orientation) + "\"/>";
        out = putWorksheetChild(out, "pageSetup", setup);
        // headerFooter is written only when a header or footer is set.
        if (auto hf = headerFooterXml(p); !hf.empty()) out = putWorksheetChild(out, "headerFooter", hf);
        return out;
    }
    const PageSetup& p = *m.pageSetup;
    const PageSetup& s = *src.pageSetup;
    std::string out(text);
    // Offsets move with every edit, so each check parses the current text again.
    auto hasChild = [&](std::string_view name) {
        auto root = xp::rootElement(out);
        return root && xp::firstChild(out, *root, name).has_value();
    };
    if (p.printGridlines != s.printGridlines) {
        if (hasChild("printOptions"))
            out = editChildTag(out, "printOptions", [&](std::string t) { return xp::setAttr(t, "gridLines", p.printGridlines ? "1" : "0"); });
        else
            out = putWorksheetChild(out, "printOptions", "<printOptions gridLines=\"1\"/>");
    }
    if (p.margins != s.margins) {
        if (hasChild("pageMargins")) {
            // Only the four page margins are set; any other attribute of pageMargins is kept.
            out = editChildTag(out, "pageMargins", [&](std::string t) {
                t = xp::setAttr(t, "left", num(p.margins.left));
                t = xp::setAttr(t, "right", num(p.margins.right));
                t = xp::setAttr(t, "top", num(p.margins.top));
                return xp::setAttr(t, "bottom", num(p.margins.bottom));
            });
        } else {
            out = putWorksheetChild(out, "pageMargins", marginsXml(p.margins));
        }
    }
    const bool sizeChanged = p.size != s.size, orientationChanged = p.orientation != s.orientation, fitChanged = p.fit != s.fit;
    if (sizeChanged || orientationChanged || fitChanged) {
        // A missing pageSetup is inserted empty, then given its attributes by the edit below.
        if (!hasChild("pageSetup")) out = putWorksheetChild(out, "pageSetup", "<pageSetup/>");
        out = editChildTag(out, "pageSetup", [&](std::string t) {
            if (sizeChanged)
                t = xp::setAttr(t, "paperSize", paperCode(p.size));
            if (orientationChanged) t = xp::setAttr(t, "orientation", orientationText(p.orientation));
            // A change to Actual writes no fit attributes here; pageSetUpPr gets fitToPage="0"
            // below instead.
            if (fitChanged && p.fit != PrintFit::Actual) {
                t = xp::setAttr(t, "fitToWidth", "1");
                t = xp::setAttr(t, "fitToHeight", p.fit == PrintFit::Page ? "1" : "0");
            }
            return t;
        });
        if (fitChanged)
            out = putSheetPrChild(out, "pageSetUpPr", p.fit == PrintFit::Actual ? "<pageSetUpPr fitToPage=\"0\"/>" : "<pageSetUpPr fitToPage=\"1\"/>");
    }
    if (p.header != s.header || p.footer != s.footer) {
        auto root = xp::rootElement(out);
        auto hf = xp::firstChild(out, *root, "headerFooter");
        if (!hf) {
            out = putWorksheetChild(out, "headerFooter", headerFooterXml(p));
        } else {
            // The header and footer take the headerFooter element's own prefix, which may differ
            // from the root's.
            const std::string prefix(xp::prefixOf(hf->qname));
            std::string body;
            if (!p.header.empty()) body += "<oddHeader>" + escapeXml(p.header) + "</oddHeader>";
            if (!p.footer.empty()) body += "<oddFooter>" + escapeXml(p.footer) + "</oddFooter>";
            std::string rest;
            // The model's oddHeader and oddFooter go first; every other child is kept as written,
            // after them.
            for (const auto& c : xp::children(out, *hf)) {
                auto local = xp::localName(c.qname);
                if (local != "oddHeader" && local != "oddFooter") rest += c.whole(out);
            }
            std::string tag(hf->startTag(out));
            if (hf->selfClosing) {
                // A self-closing headerFooter is opened before content goes in, the same way as a
                // self-closing sheetView.
                tag = tag.substr(0, tag.rfind('/'));
                while (!tag.empty() && tag.back() == ' ') tag.pop_back();
                tag += ">";
            }
            out = xp::splice(out, hf->begin, hf->end,
                             tag + xp::withPrefix(body, prefix) + rest + "</" + std::string(hf->qname) + ">");
        }
    }
    return out;
}

}  // namespace qz
