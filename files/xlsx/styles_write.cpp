/*
 * Builds the styles part as XML text in two ways. stylesXml writes a whole part from the
 * workbook's style table, sharing one font, fill or border entry among styles with the same
 * identity key and numbering custom number formats from 164. appendStyles and appendDxfs instead
 * count what a source part already holds, build new entries whose ids continue from those counts,
 * and splice each finished container back into the text through applyContainer, leaving the rest
 * of the part as it was. Both paths use NumFmtIds to map a style's format code to an id that means
 * that code in the part being written.
 */
#include "files/xlsx/styles_write.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <unordered_map>

#include "engine/format/numfmt.h"
#include "engine/model/numeric_text.h"
#include "files/xlsx/xml_patch.h"

namespace qz {

namespace xp = xmlpatch;

namespace {

// Default namespace of the styleSheet root that stylesXml writes; entries appended to a source
// part take the prefix of that part's root instead.
const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Every free-text attribute value written here (font names, format codes, line style names) goes
// through escapeXml.
std::string attrText(std::string_view v) { return xp::escapeXml(v); }

// Number format ids. The model marks every custom code with 164, so each
// distinct code gets its own id here; a style keeps its id whenever that id
// already means its code in the part being written.
class NumFmtIds {
public:
    // Seeds both lookups from the part's codes. next_ ends one past the highest id seen and never
    // below 164, so with ids 164 and 170 present the first new code gets 171. When two ids carry
    // the same code, emplace keeps the lower one, since the map is walked in id order.
    explicit NumFmtIds(std::map<int, std::string> existing) : codes_(std::move(existing)) {
        for (const auto& [id, code] : codes_) {
            byCode_.emplace(code, id);
            next_ = std::max(next_, id + 1);
        }
    }

    // The checks run in this order: the style's own id if it already means its code here, id 0 for
    // General, the id an earlier identical code got, and last a fresh id recorded in added_. With
    // an empty table, a style marked 164 with code 0.00 fails the first test, because an unlisted
    // id of 164 or more means General. It therefore gets 164, and the next style with that code
    // reuses 164 through byCode_.
    int idFor(const CellStyle& s) {
        if (meaning(s.numFmtId) == s.numFmt) return s.numFmtId;
        if (s.numFmt == "General") return 0;
        auto it = byCode_.find(s.numFmt);
        if (it != byCode_.end()) return it->second;
        int id = next_++;
        codes_[id] = s.numFmt;
        byCode_.emplace(s.numFmt, id);
        added_.emplace_back(id, s.numFmt);
        return id;
    }

    // Codes given fresh ids, in order of first use; these are the only numFmt entries either
    // writer emits.
    const std::vector<std::pair<int, std::string>>& added() const { return added_; }

private:
    // An id means its own code if the part lists it, General if it is an unlisted custom id, and
    // otherwise the built-in code, or General when builtinFormat has none.
    std::string meaning(int id) const {
        auto it = codes_.find(id);
        if (it != codes_.end()) return it->second;
        if (id >= 164) return "General";
        return builtinFormat(id).value_or("General");
    }
    std::map<int, std::string> codes_;
    std::unordered_map<std::string, int> byCode_;
    std::vector<std::pair<int, std::string>> added_;
    int next_ = 164;
};

std::string numFmtXml(int id, const std::string& code) {
    return "<numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"" + attrText(code) + "\"/>";
}

// Every colour is normalised through argbColor, so a malformed colour is written as opaque black
// rather than copied through.
std::string colorAttr(const std::string& colour) { return "rgb=\"" + argbColor(colour) + "\""; }

// Flags appear only when set, while size, colour and name are always written, so each font element
// is complete on its own.
std::string fontXml(const CellStyle& s) {
    std::string o = "<font>";
    if (s.bold) o += "<b/>";
    if (s.italic) o += "<i/>";
    if (s.underline) o += "<u/>";
    if (s.strike) o += "<strike/>";
    o += "<sz val=\"" + numberToText(s.fontSize) + "\"/>";
    o += "<color " + colorAttr(s.fontColor) + "/>";
    o += "<name val=\"" + attrText(s.fontName) + "\"/>";
    o += "</font>";
    return o;
}

// Dedup key for stylesXml. The fields are joined by the 0x1f separator so adjacent fields cannot
// run together, and the four flags are one digit each, so bold alone gives 1000.
std::string fontIdentity(const CellStyle& s) {
    return s.fontName + '\x1f' + numberToText(s.fontSize) + '\x1f' + char('0' + s.bold) + char('0' + s.italic) +
           char('0' + s.underline) + char('0' + s.strike) + '\x1f' + s.fontColor;
}

// A solid fill carries its colour in fgColor; bgColor is the fixed indexed 64.
std::string fillXml(const std::string& colour) {
    return "<fill><patternFill patternType=\"solid\"><fgColor " + colorAttr(colour) +
           "/><bgColor indexed=\"64\"/></patternFill></fill>";
}

// Edges are written in kBorderEdges order. An unset edge becomes an empty element, and an empty
// diagonal closes every border.
std::string borderXml(const Border& b) {
    std::string o = "<border>";
    for (BorderEdge edge : kBorderEdges) {
        const std::string side(edgeName(edge));
        const BorderSide* s = b.get(edge);
        if (!s) {
            o += "<" + side + "/>";
            continue;
        }
        o += "<" + side + " style=\"" + attrText(std::string(lineName(*s))) + "\"><color " + colorAttr(s->color) + "/></" +
             side + ">";
    }
    o += "<diagonal/></border>";
    return o;
}

// Same sides with the same style and colour, whatever order they were set in.
std::string borderIdentity(const Border& b) {
    auto sides = b.sides;
    // Sorting by edge makes the key independent of the order the sides were set in; 0x1e ends each
    // side's entry.
    std::sort(sides.begin(), sides.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::string k;
    for (const auto& [n, s] : sides) {
        k += edgeName(n);
        k += '\x1f';
        k += lineName(s);
        k += '\x1f' + s.color + '\x1e';
    }
    return k;
}

// applyNumberFormat is 1 only for a nonzero id. Font, fill, border and alignment are always
// applied, so the xf fully states its style.
std::string xfXml(const CellStyle& s, int numFmtId, int fontId, int fillId, int borderId) {
    std::string o = "<xf numFmtId=\"" + std::to_string(numFmtId) + "\" fontId=\"" + std::to_string(fontId) +
                    "\" fillId=\"" + std::to_string(fillId) + "\" borderId=\"" + std::to_string(borderId) +
                    "\" xfId=\"0\" applyFont=\"1\" applyFill=\"1\" applyBorder=\"1\" applyAlignment=\"1\" "
                    "applyNumberFormat=\"" +
                    (numFmtId != 0 ? "1" : "0") + "\">";
    o += "<alignment horizontal=\"" + std::string(alignName(s.hAlign)) + "\" vertical=\"" + std::string(alignName(s.vAlign)) +
         "\" wrapText=\"" + (s.wrap ? "1" : "0") + "\" textRotation=\"" + numberToText(s.textRotation) + "\"/>";
    o += "</xf>";
    return o;
}

// A missing or unparsable value gives the fallback. stoi reads a leading number, so 12x gives 12,
// and it throws on text without one or on overflow, which is caught here.
int intAttr(std::string_view tag, std::string_view name, int fallback) {
    auto v = xp::attr(tag, name);
    if (!v) return fallback;
    try {
        return std::stoi(std::string(*v));
    } catch (...) {
        return fallback;
    }
}

// The part's own custom codes (numFmtId -> formatCode).
std::map<int, std::string> existingNumFmts(std::string_view text, const xp::Element& root) {
    std::map<int, std::string> out;
    auto numFmts = xp::firstChild(text, root, "numFmts");
    if (!numFmts) return out;
    for (const auto& f : xp::childrenNamed(text, *numFmts, "numFmt")) {
        auto tag = f.startTag(text);
        // An id that is missing or unparsable lands on 0, and a numFmt without formatCode reads as
        // General; with duplicate ids the later entry wins.
        int id = intAttr(tag, "numFmtId", 0);
        auto code = xp::attr(tag, "formatCode");
        out[id] = code ? xp::decodeXml(*code) : "General";
    }
    return out;
}

// Appends entries to the container `name` under the root (created in its
// place when missing, opened when self-closing), raising its count by the
// number of entries. Ids are counted from the children actually present.
struct Container {
    // present is how many children the container held before, so the k-th appended entry (counting
    // from 0) gets id present + k.
    Container(std::string n, int p) : name(std::move(n)), present(p) {}
    std::string name;
    int present = 0;
    std::string entries;
    int added = 0;
};

// Nothing changes when no entries were added. The root is looked up again in the text given, so
// containers can be applied one after another even though each splice shifts later offsets.
std::string applyContainer(std::string text, const Container& c) {
    if (c.added == 0) return text;
    auto root = xp::rootElement(text);
    if (!root) return text;
    const std::string prefix(xp::prefixOf(root->qname));
    // Entries are built unprefixed and given the root's prefix, so they land in the same namespace
    // as a prefixed part.
    const std::string entries = xp::withPrefix(c.entries, prefix);
    auto el = xp::firstChild(text, *root, c.name);
    // A missing container is created with a count equal to the added entries and placed where the
    // stylesheet order puts it.
    if (!el) {
        std::string qn = prefix.empty() ? c.name : prefix + ":" + c.name;
        std::string xml = "<" + qn + " count=\"" + std::to_string(c.added) + "\">" + entries + "</" + qn + ">";
        return xp::insertChildInOrder(text, *root, c.name, xp::stylesheetOrder(), xml);
    }
    // The count is rewritten from the children actually counted plus the additions, not from the
    // old count attribute.
    std::string tag = xp::setAttr(el->startTag(text), "count", std::to_string(c.present + c.added));
    // A self-closing container loses its slash and any whitespace before it, then is opened and
    // closed around the entries.
    if (el->selfClosing) {
        std::size_t slash = tag.rfind('/');
        std::string opened = tag.substr(0, slash);
        while (!opened.empty() && (opened.back() == ' ' || opened.back() == '\t')) opened.pop_back();
        opened += ">" + entries + "</" + std::string(el->qname) + ">";
        return xp::splice(text, el->begin, el->end, opened);
    }
    // Otherwise the new start tag replaces the old one, existing children are copied unchanged,
    // and the entries go just before the end tag.
    std::string out;
    out.reserve(text.size() + tag.size() + entries.size());
    out.append(text, 0, el->begin);
    out += tag;
    out.append(text, el->openEnd, el->closeBegin - el->openEnd);
    out += entries;
    out.append(text, el->closeBegin, std::string::npos);
    return out;
}

// Counts children of the first matching container whose local name matches, ignoring prefixes; a
// missing container counts 0.
int countChildren(std::string_view text, const xp::Element& root, std::string_view container, std::string_view item) {
    auto el = xp::firstChild(text, root, container);
    int n = 0;
    if (el)
        xp::walkChildren(text, *el, [&](const xp::Element& c) {
            n += xp::localName(c.qname) == item;
            return false;
        });
    return n;
}

const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

}  // namespace

// The colour is uppercased before the check, so #1f4e79 gives FF1F4E79. An empty string or abc
// fails the length test and gives FF000000.
std::string argbColor(std::string_view colour) {
    std::string s(colour);
    if (!s.empty() && s[0] == '#') s.erase(0, 1);
    for (auto& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    bool hex = std::all_of(s.begin(), s.end(), [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); });
    if (hex && s.size() == 6) return "FF" + s;
    if (hex && s.size() == 8) return s;
    return "FF000000";
}

std::string dxfXml(const DxfStyle& d) {
    std::string o = "<dxf>";
    // The font element appears only when some font field is set. A flag set to false is written as
    // val=0 so the differential format can switch that feature off.
    if (d.bold || d.italic || d.strike || d.fontSize || d.fontColor) {
        o += "<font>";
        if (d.bold) o += *d.bold ? "<b/>" : "<b val=\"0\"/>";
        if (d.italic) o += *d.italic ? "<i/>" : "<i val=\"0\"/>";
        if (d.strike) o += *d.strike ? "<strike/>" : "<strike val=\"0\"/>";
        if (d.fontSize) o += "<sz val=\"" + numberToText(*d.fontSize) + "\"/>";
        if (d.fontColor) o += "<color " + colorAttr(*d.fontColor) + "/>";
        o += "</font>";
    }
    if (d.fill) {
        // Differential fills are drawn from bgColor by most programs and read
        // from fgColor here: carry the colour in both.
        o += "<fill><patternFill patternType=\"solid\"><fgColor " + colorAttr(*d.fill) + "/><bgColor " +
             colorAttr(*d.fill) + "/></patternFill></fill>";
    }
    if (d.border) {
        std::string b = borderXml(*d.border);
        o += b;
    }
    o += "</dxf>";
    return o;
}

std::string stylesXml(const Workbook& wb, const std::vector<DxfStyle>& dxfs) {
    // The table starts empty, so every custom code gets an id counting up from 164 and General
    // maps to 0.
    NumFmtIds numFmts({});
    std::unordered_map<std::string, int> fontIds, fillIds, borderIds;
    // Fills 0 and 1 are the reserved none and gray125 patterns, and border 0 is empty. A style
    // without a fill or border therefore uses id 0, and new entries count from 2 and 1.
    std::string fonts, fills = "<fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
                               "patternType=\"gray125\"/></fill>",
                       borders = "<border><left/><right/><top/><bottom/><diagonal/></border>", xfs;
    int fontCount = 0, fillCount = 2, borderCount = 1;
    for (const auto& s : wb.styles) {
        // Fonts have no default entry, so font 0 is the first style's font. Styles with an equal
        // identity share one entry: a plain and a bold style give fonts 0 and 1, and a third plain
        // style reuses 0.
        auto [fit, fnew] = fontIds.emplace(fontIdentity(s), fontCount);
        if (fnew) {
            fonts += fontXml(s);
            ++fontCount;
        }
        int fillId = 0;
        if (s.fill) {
            auto [it, isNew] = fillIds.emplace(*s.fill, fillCount);
            if (isNew) {
                fills += fillXml(*s.fill);
                ++fillCount;
            }
            fillId = it->second;
        }
        int borderId = 0;
        if (!s.border.empty()) {
            auto [it, isNew] = borderIds.emplace(borderIdentity(s.border), borderCount);
            if (isNew) {
                borders += borderXml(s.border);
                ++borderCount;
            }
            borderId = it->second;
        }
        // One xf per style in table order, so a style's index in wb.styles is its cellXfs index.
        xfs += xfXml(s, numFmts.idFor(s), fit->second, fillId, borderId);
    }
    std::string o = kDeclaration;
    o += "<styleSheet xmlns=\"";
    o += kMainNs;
    o += "\">";
    if (!numFmts.added().empty()) {
        o += "<numFmts count=\"" + std::to_string(numFmts.added().size()) + "\">";
        for (const auto& [id, code] : numFmts.added()) o += numFmtXml(id, code);
        o += "</numFmts>";
    }
    o += "<fonts count=\"" + std::to_string(fontCount) + "\">" + fonts + "</fonts>";
    o += "<fills count=\"" + std::to_string(fillCount) + "\">" + fills + "</fills>";
    o += "<borders count=\"" + std::to_string(borderCount) + "\">" + borders + "</borders>";
    o += "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
    o += "<cellXfs count=\"" + std::to_string(wb.styles.size()) + "\">" + xfs + "</cellXfs>";
    if (!dxfs.empty()) {
        o += "<dxfs count=\"" + std::to_string(dxfs.size()) + "\">";
        for (const auto& d : dxfs) o += dxfXml(d);
        o += "</dxfs>";
    }
    o += "</styleSheet>";
    return o;
}

std::string appendStyles(std::string_view sourceText, const Workbook& wb) {
    auto root = xp::rootElement(sourceText);
    if (!root) return std::string(sourceText);
    const int n = countChildren(sourceText, *root, "cellXfs", "xf");
    // Styles the part already holds (fewer than its formats when the reader folded them).
    const std::size_t held = wb.stylePart ? wb.stylePart->stylesIn(n) : static_cast<std::size_t>(n);
    // The first held styles are already in the part, so only later styles are appended; if the
    // table holds no more than that, the source comes back untouched.
    if (wb.styles.size() <= held) return std::string(sourceText);

    NumFmtIds numFmts(existingNumFmts(sourceText, *root));
    Container fonts{"fonts", countChildren(sourceText, *root, "fonts", "font")};
    Container fills{"fills", countChildren(sourceText, *root, "fills", "fill")};
    Container borders{"borders", countChildren(sourceText, *root, "borders", "border")};
    Container xfs{"cellXfs", n};
    // Unlike stylesXml, nothing is shared: each new style gets its own font entry, plus fill and
    // border entries when set. With 3 fonts present, two new styles get fonts 3 and 4.
    for (std::size_t i = held; i < wb.styles.size(); ++i) {
        const CellStyle& s = wb.styles[i];
        int fontId = fonts.present + fonts.added++;
        fonts.entries += fontXml(s);
        int fillId = 0;
        if (s.fill) {
            fillId = fills.present + fills.added++;
            fills.entries += fillXml(*s.fill);
        }
        int borderId = 0;
        if (!s.border.empty()) {
            borderId = borders.present + borders.added++;
            borders.entries += borderXml(s.border);
        }
        xfs.entries += xfXml(s, numFmts.idFor(s), fontId, fillId, borderId);
        ++xfs.added;
    }
    // numFmts is built after the loop because idFor adds codes while the styles are processed.
    Container nf{"numFmts", countChildren(sourceText, *root, "numFmts", "numFmt")};
    for (const auto& [id, code] : numFmts.added()) {
        nf.entries += numFmtXml(id, code);
        ++nf.added;
    }
    std::string text(sourceText);
    // Each container is applied to the text the previous one produced.
    for (const Container* c : {&nf, &fonts, &fills, &borders, &xfs}) text = applyContainer(std::move(text), *c);
    return text;
}

std::string appendDxfs(std::string_view sourceText, const std::vector<DxfStyle>& dxfs, int& firstId) {
    auto root = xp::rootElement(sourceText);
    // firstId is set to 0 before the root check, so it stays 0 when the part has no root.
    // Otherwise it is the count of dxf entries already present, which is the id of the first
    // appended one. With no dxfs the text comes back unchanged.
    firstId = 0;
    if (!root) return std::string(sourceText);
    Container c{"dxfs", countChildren(sourceText, *root, "dxfs", "dxf")};
    firstId = c.present;
    for (const auto& d : dxfs) {
        c.entries += dxfXml(d);
        ++c.added;
    }
    return applyContainer(std::string(sourceText), c);
}

}  // namespace qz
