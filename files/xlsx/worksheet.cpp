#include "files/xlsx/worksheet.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "engine/format/numfmt.h"
#include "engine/formula/parser.h"
#include "engine/model/address.h"
#include "files/xlsx/conditional.h"
#include "files/xlsx/sheet_extras.h"
#include "files/xlsx/validation.h"
#include "files/xlsx/xmlread.h"

namespace qz {

namespace {

bool isPcdata(pugi::xml_node n) { return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata; }

// The element's text without copying when it is one text node.
std::string_view textView(pugi::xml_node n, std::string& scratch) {
    pugi::xml_node only = n.first_child();
    if (!only) return {};
    if (isPcdata(only) && !only.next_sibling()) return only.value();
    scratch = xml::rawText(n);
    return scratch;
}

inline bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view s) {
    // Plain ASCII ends (the usual case) need no Unicode scan.
    if (!s.empty() && !isAsciiSpace(s.front()) && !isAsciiSpace(s.back()) && static_cast<unsigned char>(s.front()) < 0x80 &&
        static_cast<unsigned char>(s.back()) < 0x80)
        return s;
    return trimUnicodeSpace(s);
}

// A cell reference: upper-case letters then digits is read by hand; anything
// else goes through parseA1, which decides and throws its own message.
bool fastA1(std::string_view s, long long& row, long long& col) {
    std::size_t i = 0;
    long long c = 0;
    while (i < s.size() && s[i] >= 'A' && s[i] <= 'Z' && i < 3) c = c * 26 + (s[i++] - 'A' + 1);
    if (i == 0 || i == s.size() || s[i] < '1' || s[i] > '9' || s.size() - i > 9) return false;
    long long r = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        r = r * 10 + (s[i] - '0');
    }
    row = r;
    col = c;
    return true;
}

std::optional<long long> integerText(std::string_view t) {
    long long v = 0;
    auto res = std::from_chars(t.data(), t.data() + t.size(), v);
    if (res.ec == std::errc() && res.ptr == t.data() + t.size()) return v;
    auto d = numericTextValue(t);
    if (d && *d == std::floor(*d) && std::fabs(*d) < 9e15) return static_cast<long long>(*d);
    return std::nullopt;
}

// valueFromFile with a fast path for plain decimal numbers of untyped cells.
CellValue typedValue(std::string_view text, std::optional<std::string_view> type) {
    if (!type || *type == "n") {
        double d;
        auto res = std::from_chars(text.data(), text.data() + text.size(), d);
        if (!text.empty() && res.ec == std::errc() && res.ptr == text.data() + text.size() && std::isfinite(d))
            return CellValue::number(d);
    }
    return valueFromFile(text, type);
}

// Formula results that are texts repeat a lot ("big", "small", "Yes"): cells
// share one value per distinct short text, as they share shared strings.
class TextInterner {
public:
    TextPtr get(std::string_view t) {
        if (t.size() > 64) return std::make_shared<const std::string>(t);
        auto it = map_.find(t);
        if (it != map_.end()) return it->second;
        auto p = std::make_shared<const std::string>(t);
        if (map_.size() < 65536) map_.emplace(std::string_view(*p), p);
        return p;
    }

private:
    std::unordered_map<std::string_view, TextPtr> map_;
};

std::string formulaText(std::string_view t) {
    if (!t.empty() && t.front() == '=') t.remove_prefix(1);
    return std::string(t);
}

std::optional<int> toInt(std::optional<double> v) {
    if (!v || *v < INT_MIN || *v > INT_MAX) return std::nullopt;
    return static_cast<int>(*v);
}

int intAttr(pugi::xml_node n, std::string_view name, int fallback) {
    auto v = xml::attrNumber(n, name);
    if (!v || *v < INT_MIN || *v > INT_MAX) return fallback;
    return static_cast<int>(*v);
}

std::optional<int> optIntAttr(pugi::xml_node n, std::string_view name) {
    auto v = xml::attrNumber(n, name);
    if (!v || *v < INT_MIN || *v > INT_MAX) return std::nullopt;
    return static_cast<int>(*v);
}

double numberAttr(pugi::xml_node n, std::string_view name, double fallback) {
    auto v = xml::attrValue(n, name);
    if (!v || v->empty()) return fallback;
    return xml::parseNumber(*v).value_or(fallback);
}

void readSheetData(pugi::xml_node sheetData, Sheet& sh, const std::vector<TextPtr>& sst) {
    auto& rows = sh.rows.mut();
    CellStore& cells = sh.cells;
    struct Anchor {
        FormulaPtr formula;
        long long row, col;
    };
    std::unordered_map<std::string, Anchor> anchors;
    struct Pending {
        int row, col;
        std::string si;
    };
    std::vector<Pending> pending;
    std::string scratch;
    TextInterner texts;
    int prevRow = 0;

    for (pugi::xml_node rowEl = sheetData.first_child(); rowEl; rowEl = rowEl.next_sibling()) {
        if (!xml::isElement(rowEl, "row")) continue;
        // A row without r follows the previous one (ECMA-376 makes r optional).
        auto ra = xml::attrs<5>(rowEl, {"r", "ht", "hidden", "customHeight", "s"});
        int rowNum = prevRow + 1;
        if (ra[0]) rowNum = toInt(xml::parseNumber(ra[0])).value_or(0);
        prevRow = rowNum;
        RowFormat rf;
        rf.row = rowNum;
        rf.height = sh.defaultRowHeight;
        if (ra[1] && *ra[1]) rf.height = xml::parseNumber(ra[1]).value_or(sh.defaultRowHeight);
        rf.hidden = ra[2] && std::string_view(ra[2]) == "1";
        rf.customHeight = ra[3] && std::string_view(ra[3]) == "1";
        if (ra[4]) rf.styleId = toInt(xml::parseNumber(ra[4]));
        rows.insert_or_assign(rows.end(), rowNum, rf);

        int prevCol = 0;
        for (pugi::xml_node c = rowEl.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || xml::localName(c.name()) != "c") continue;
            auto ca = xml::attrs<3>(c, {"r", "s", "t"});
            struct {
                const char *r, *s, *t;
            } a{ca[0], ca[1], ca[2]};
            long long row, col;
            if (a.r) {
                std::string_view ref(a.r);
                if (!fastA1(ref, row, col)) {
                    A1Ref parsed = parseA1(ref);
                    row = parsed.row;
                    col = parsed.col;
                }
            } else {
                // A cell without r follows the previous cell of its row.
                row = rowNum;
                col = prevCol + 1;
            }
            if (col <= INT_MAX) prevCol = static_cast<int>(col);
            if (row < 1 || col < 1 || row > INT_MAX || col > kMaxPackedCol) continue;

            int styleId = 0;
            if (a.s && *a.s) {
                if (auto v = integerText(trimmed(a.s)); v && *v >= INT_MIN && *v <= INT_MAX) styleId = static_cast<int>(*v);
            }
            pugi::xml_node v, f, is;
            for (pugi::xml_node k = c.first_child(); k; k = k.next_sibling()) {
                if (k.type() != pugi::node_element) continue;
                std::string_view n = xml::localName(k.name());
                if (n == "v") { if (!v) v = k; }
                else if (n == "f") { if (!f) f = k; }
                else if (n == "is") { if (!is) is = k; }
            }

            CellValue value;
            std::optional<std::string_view> type;
            if (a.t) type = std::string_view(a.t);
            if (is) {
                value = CellValue::text(sharedStringText(is));
            } else if (type && *type == "s") {
                if (v) {
                    auto idx = integerText(trimmed(textView(v, scratch)));
                    if (idx && *idx >= 0 && static_cast<unsigned long long>(*idx) < sst.size())
                        value = CellValue::text(sst[static_cast<std::size_t>(*idx)]);
                }
            } else if (v) {
                // An empty text is an empty value whatever the type.
                std::string_view vt = trimmed(textView(v, scratch));
                if (!vt.empty()) {
                    if (type && (*type == "str" || *type == "inlineStr")) value = CellValue::text(texts.get(vt));
                    else value = typedValue(vt, type);
                }
            }

            Cell& cell = cells.ensure(static_cast<int>(row), static_cast<int>(col), styleId);
            cell.styleId = styleId;
            cell.value = value;
            cell.cached = std::move(value);
            cell.formula.reset();
            if (f) {
                std::string_view body = trimmed(textView(f, scratch));
                bool hasText = !body.empty();
                if (hasText && body.front() == '=') body.remove_prefix(1);
                auto fa = xml::attrs<2>(f, {"t", "si"});
                bool shared = fa[0] && std::string_view(fa[0]) == "shared";
                if (shared && fa[1] && hasText) {
                    cell.formula = std::make_shared<const Formula>(std::string(body));
                    anchors.insert_or_assign(std::string(fa[1]), Anchor{cell.formula, row, col});
                } else if (shared && fa[1]) {
                    auto it = anchors.find(std::string(fa[1]));
                    if (it != anchors.end())
                        cell.setFormula(formulaText(
                            shiftSharedFormula(it->second.formula->text(), it->second.row, it->second.col, row, col)));
                    else
                        pending.push_back({static_cast<int>(row), static_cast<int>(col), std::string(fa[1])});
                } else if (hasText) {
                    cell.formula = std::make_shared<const Formula>(std::string(body));
                }
            }
        }
    }
    // Members listed before their anchor.
    for (const Pending& p : pending) {
        auto it = anchors.find(p.si);
        if (it == anchors.end()) continue;
        Cell* cell = cells.findMut(p.row, p.col);
        if (!cell || cell->hasFormula()) continue;
        cell->setFormula(formulaText(shiftSharedFormula(it->second.formula->text(), it->second.row, it->second.col, p.row, p.col)));
    }
}

void readMerges(pugi::xml_node root, Sheet& sh) {
    auto& merges = sh.merges.mut();
    auto& master = sh.mergeMaster.mut();
    xml::forEachChild(xml::child(root, "mergeCells"), "mergeCell", [&](pugi::xml_node m) {
        auto r = parseRangeRef(xml::attrOr(m, "ref"));
        if (!r) return;
        merges.push_back(*r);
        long long r1 = std::min(r->r1, r->r2), r2 = std::max(r->r1, r->r2);
        long long c1 = std::min(r->c1, r->c2), c2 = std::max(r->c1, r->c2);
        if ((r2 - r1 + 1) * (c2 - c1 + 1) > static_cast<long long>(kMaxMergeMasterEntries - master.size())) return;
        CellAddress first{r->r1, r->c1};
        for (long long row = r1; row <= r2; ++row)
            for (long long col = c1; col <= c2; ++col)
                if (auto k = packAddress(row, col)) master[*k] = first;
    });
}

}  // namespace

std::string sharedStringText(pugi::xml_node element) {
    pugi::xml_node only = element.first_child();
    if (only && !only.next_sibling() && xml::isElement(only, "t")) return xml::rawText(only);
    std::string out;
    pugi::xml_node n = element.first_child();
    while (n) {
        bool descend = true;
        if (isPcdata(n)) {
            if (n.parent() == element) out += n.value();
        } else if (xml::isElement(n, "t")) {
            out += xml::rawText(n);
            descend = false;
        }
        pugi::xml_node next = descend ? n.first_child() : pugi::xml_node();
        while (!next && n && n != element) {
            next = n.next_sibling();
            if (!next) n = n.parent();
        }
        if (n == element) break;
        n = next;
    }
    return out;
}

std::vector<TextPtr> readSharedStrings(std::string text) {
    std::vector<TextPtr> out;
    pugi::xml_document doc;
    xml::parseInPlace(doc, text);
    pugi::xml_node root = doc.document_element();
    xml::forEachChild(root, "si", [&](pugi::xml_node si) {
        out.push_back(std::make_shared<const std::string>(sharedStringText(si)));
    });
    return out;
}

void readWorksheet(Sheet& sh, std::string text, const std::vector<TextPtr>& sharedStrings,
                   const std::vector<DxfStyle>& dxfs, const ThemeColors& theme) {
    // Validations come from the part's text, so before the in-place parse.
    sh.validations.set(readListValidations(text));
    pugi::xml_document doc;
    xml::parseInPlace(doc, text);
    pugi::xml_node root = xml::child(doc, "worksheet");

    pugi::xml_node fmt = xml::child(root, "sheetFormatPr");
    sh.defaultColWidth = numberAttr(fmt, "defaultColWidth", 8.43);
    sh.defaultRowHeight = numberAttr(fmt, "defaultRowHeight", 15);

    pugi::xml_node views = xml::child(root, "sheetViews");
    pugi::xml_node view = xml::child(views ? views : root, "sheetView");
    sh.showGridLines = xml::attrOr(view, "showGridLines") != "0";
    sh.zoom = numberAttr(view, "zoomScale", 100);
    pugi::xml_node pane = xml::child(view, "pane");
    sh.freezeRow = intAttr(pane, "ySplit", 0);
    sh.freezeCol = intAttr(pane, "xSplit", 0);

    std::vector<ColumnFormat> cols;
    xml::forEachChild(xml::child(root, "cols"), "col", [&](pugi::xml_node c) {
        ColumnFormat cf;
        cf.min = intAttr(c, "min", 1);
        cf.max = intAttr(c, "max", 1);
        cf.width = numberAttr(c, "width", sh.defaultColWidth);
        cf.hidden = xml::attrTrue(c, "hidden");
        cf.styleId = optIntAttr(c, "style");
        cols.push_back(cf);
    });
    sh.columns.set(std::move(cols));

    readSheetData(xml::child(root, "sheetData"), sh, sharedStrings);
    readMerges(root, sh);
    sh.cf.set(readConditionalFormats(root, dxfs));
    readSheetExtras(root, sh, theme);
    sh.charts.set({});
    sh.viewMaxRow = 1;
    sh.viewMaxCol = 1;
}

}  // namespace qz
