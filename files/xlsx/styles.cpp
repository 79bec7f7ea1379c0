/*
 * Reads the styles and theme parts into model styles, and resolves colour elements to "#RRGGBB"
 * texts. readStyles cuts the cellXfs content out of the text and parses the rest with pugixml into
 * tables of number formats, fonts, fills and borders. It then walks the xf elements straight from
 * the original text, parsing each distinct one on its own and mapping it through those tables with
 * readXf. Colours go from colorSpecOf to resolveColor, which tries rgb, then theme, then indexed,
 * and applies any tint.
 */
#include "files/xlsx/styles.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "engine/format/numfmt.h"
#include "engine/model/text_trim.h"
#include "files/xlsx/xml_patch.h"
#include "files/xlsx/xmlread.h"

namespace qz {

namespace {

bool isHexDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// rgb of 6 to 8 hex digits, optionally after "#".
bool isRgbText(std::string_view s) {
    // Seven digits pass as well as six and eight; normalizeHex later keeps all seven.
    if (!s.empty() && s.front() == '#') s.remove_prefix(1);
    return s.size() >= 6 && s.size() <= 8 && isHexDigits(s);
}

std::optional<std::string> optAttr(pugi::xml_node n, std::string_view name) {
    auto v = xml::attrValue(n, name);
    if (!v) return std::nullopt;
    return std::string(*v);
}

// A tint that does not parse as a number leaves the colour unchanged.
std::string tinted(std::string colour, const std::optional<std::string>& tint) {
    if (!tint) return colour;
    auto t = xml::parseNumber(*tint);
    return t ? applyTint(colour, *t) : colour;
}

int intOr(pugi::xml_node n, std::string_view name, int fallback) {
    auto v = xml::attrNumber(n, name);
    // The range check comes before the cast, because converting an out-of-range double to int is
    // undefined; such values take the fallback.
    if (!v || *v < -2147483648.0 || *v > 2147483647.0) return fallback;
    return static_cast<int>(*v);
}

// Any value other than "0" counts as on, so "false" turns a flag on too.
bool flagOn(pugi::xml_node n, std::string_view name) { return xml::attrOr(n, name) != "0"; }

// A b/i/strike child: present and val not "0".
bool toggleOn(pugi::xml_node parent, std::string_view name) {
    pugi::xml_node c = xml::child(parent, name);
    return c && xml::attrOr(c, "val") != "0";
}

struct FontRecord {
    std::string name = "Calibri";
    std::optional<double> size;
    bool bold = false, italic = false, underline = false, strike = false;
    std::string color = "#000000";
};

FontRecord readFont(pugi::xml_node font, const ThemeColors& theme) {
    FontRecord f;
    if (auto v = xml::attrValue(xml::child(font, "name"), "val")) f.name = std::string(*v);
    else if (auto r = xml::attrValue(xml::child(font, "rFont"), "val")) f.name = std::string(*r);
    if (pugi::xml_node sz = xml::child(font, "sz")) f.size = xml::attrNumber(sz, "val");
    f.bold = toggleOn(font, "b");
    f.italic = toggleOn(font, "i");
    pugi::xml_node u = xml::child(font, "u");
    // Any val other than "none", "double" for example, counts as underlined.
    f.underline = u && xml::attrOr(u, "val") != "none";
    f.strike = toggleOn(font, "strike");
    // A missing colour element gets readColor's black fallback; value_or covers the empty result
    // that resolveColor gives for indexed 65.
    f.color = readColor(xml::child(font, "color"), theme).value_or("#000000");
    return f;
}

}  // namespace

ColorSpec colorSpecOf(pugi::xml_node el) {
    ColorSpec s;
    s.rgb = optAttr(el, "rgb");
    // Some writers put the hex value in val, so it stands in for a missing rgb.
    if (!s.rgb) s.rgb = optAttr(el, "val");
    s.theme = optAttr(el, "theme");
    s.tint = optAttr(el, "tint");
    s.indexed = optAttr(el, "indexed");
    s.autoColor = xml::attrTrue(el, "auto");
    return s;
}

const std::array<std::optional<std::string>, 66>& indexedPalette() {
    // Built once on first use; slots 64 and 65 stay empty. In the table, entries 0-7 repeat
    // entries 8-15.
    static const std::array<std::optional<std::string>, 66> palette = [] {
        const char* hex[64] = {
            "000000", "FFFFFF", "FF0000", "00FF00", "0000FF", "FFFF00", "FF00FF", "00FFFF",
            "000000", "FFFFFF", "FF0000", "00FF00", "0000FF", "FFFF00", "FF00FF", "00FFFF",
            "800000", "008000", "000080", "808000", "800080", "008080", "C0C0C0", "808080",
            "9999FF", "993366", "FFFFCC", "CCFFFF", "660066", "FF8080", "0066CC", "CCCCFF",
            "000080", "FF00FF", "FFFF00", "00FFFF", "800080", "800000", "008080", "0000FF",
            "00CCFF", "CCFFFF", "CCFFCC", "FFFF99", "99CCFF", "FF99CC", "CC99FF", "FFCC99",
            "3366FF", "33CCCC", "99CC00", "FFCC00", "FF9900", "FF6600", "666699", "969696",
            "003366", "339966", "003300", "333300", "993300", "993366", "333399", "333333"};
        std::array<std::optional<std::string>, 66> p;
        for (int i = 0; i < 64; ++i) p[i] = std::string("#") + hex[i];
        return p;
    }();
    return palette;
}

std::string normalizeHex(std::string_view text) {
    std::string_view t = trimUnicodeSpace(text);
    if (!t.empty() && t.front() == '#') t.remove_prefix(1);
    // Eight digits are read as alpha first, then RGB: "FF1F4E79" becomes "#1F4E79". Other lengths
    // are kept whole, and nothing checks that the characters are hex digits.
    if (t.size() == 8) t.remove_prefix(2);
    std::string out = "#";
    for (char c : t) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string applyTint(std::string_view colour, double tint) {
    // A zero or non-finite tint leaves the text exactly as given, including a missing "#".
    if (tint == 0 || !std::isfinite(tint)) return std::string(colour);
    std::string_view h = colour;
    if (!h.empty() && h.front() == '#') h.remove_prefix(1);
    // Only the first six hex digits are used, so any trailing digits are dropped from the result.
    // Text that is not hex comes back unchanged.
    if (h.size() < 6 || !isHexDigits(h.substr(0, 6))) return std::string(colour);
    char out[8];
    out[0] = '#';
    for (int i = 0; i < 3; ++i) {
        // stoi cannot throw here, because the six characters were checked as hex digits above.
        double c = std::stoi(std::string(h.substr(i * 2, 2)), nullptr, 16) / 255.0;
        // A negative tint scales toward 0, a positive one moves toward 1. For channel 0x80 and
        // tint 0.4: 0.502*0.6+0.4 = 0.701, and 0.701*255+0.5 floors to 179 (B3). For tint -0.25:
        // 0.502*0.75*255 = 96 (60).
        c = tint < 0 ? c * (1 + tint) : c * (1 - tint) + tint;
        c = std::clamp(c, 0.0, 1.0);
        int v = static_cast<int>(std::floor(c * 255 + 0.5));
        // Each call writes two digits and a terminating NUL; the last NUL lands in out[7], inside
        // the buffer, and the string below leaves it out.
        std::snprintf(out + 1 + i * 2, 3, "%02X", v);
    }
    return std::string(out, 7);
}

const std::string& themeIndexColor(const ThemeColors& t, std::string_view index) {
    auto n = xml::parseNumber(index);
    // Non-integers and values outside 0-11 become -1 and fall to dk1, as does index 1. The first
    // two pairs swap light and dark compared with the scheme order.
    int i = (n && *n == std::floor(*n) && *n >= 0 && *n <= 11) ? static_cast<int>(*n) : -1;
    switch (i) {
        case 0: return t.lt1;
        case 2: return t.lt2;
        case 3: return t.dk2;
        case 4: return t.accent1;
        case 5: return t.accent2;
        case 6: return t.accent3;
        case 7: return t.accent4;
        case 8: return t.accent5;
        case 9: return t.accent6;
        case 10: return t.hlink;
        case 11: return t.folHlink;
        default: return t.dk1;
    }
}

std::optional<std::string> themeSlotByName(const ThemeColors& t, std::string_view name) {
    const std::pair<const char*, const std::string*> slots[] = {
        {"dk1", &t.dk1},         {"lt1", &t.lt1},         {"dk2", &t.dk2},         {"lt2", &t.lt2},
        {"accent1", &t.accent1}, {"accent2", &t.accent2}, {"accent3", &t.accent3}, {"accent4", &t.accent4},
        {"accent5", &t.accent5}, {"accent6", &t.accent6}, {"hlink", &t.hlink},     {"folHlink", &t.folHlink}};
    // Returns a copy of the slot, not a reference into the theme.
    for (const auto& [n, v] : slots)
        if (name == n) return *v;
    return std::nullopt;
}

std::optional<std::string> resolveColor(const ColorSpec* spec, const ThemeColors& theme,
                                        std::optional<std::string> fallback) {
    if (!spec) return fallback;
    // An rgb value that is not 6-8 hex digits falls through to theme and indexed instead of
    // returning the fallback at once.
    if (spec->rgb && isRgbText(*spec->rgb)) return tinted(normalizeHex(*spec->rgb), spec->tint);
    if (spec->theme && !spec->theme->empty()) return tinted(themeIndexColor(theme, *spec->theme), spec->tint);
    if (spec->indexed && !spec->indexed->empty()) {
        auto n = xml::parseNumber(*spec->indexed);
        // Indexed 64 gives the fallback, or black when the fallback is empty. Indexed 65 gives no
        // colour even when a fallback is set.
        if (n && *n == 64) return fallback ? fallback : std::optional<std::string>("#000000");
        if (n && *n == 65) return std::nullopt;
        const auto& pal = indexedPalette();
        // Only integral 0-63 reach the palette, and those entries are always filled, so the
        // dereference is defined. Other indexes, and the auto flag (never examined here), end in
        // the fallback.
        if (n && *n >= 0 && *n < 64 && *n == std::floor(*n)) return tinted(*pal[static_cast<int>(*n)], spec->tint);
    }
    return fallback;
}

std::optional<std::string> readColor(pugi::xml_node el, const ThemeColors& theme, std::optional<std::string> fallback) {
    if (!el) return resolveColor(nullptr, theme, std::move(fallback));
    ColorSpec spec = colorSpecOf(el);
    return resolveColor(&spec, theme, std::move(fallback));
}

ThemeColors readTheme(std::string_view text) {
    ThemeColors t = defaultTheme();
    // The parse works in place and changes its buffer, so the view is copied first.
    std::string buf(text);
    pugi::xml_document doc;
    xml::parseInPlace(doc, buf);
    pugi::xml_node scheme = xml::descendant(doc, "clrScheme");
    std::string* slots[] = {&t.dk1,     &t.lt1,     &t.dk2,     &t.lt2,     &t.accent1, &t.accent2,
                            &t.accent3, &t.accent4, &t.accent5, &t.accent6, &t.hlink,   &t.folHlink};
    int i = 0;
    // Scheme children are taken in document order into dk1, lt1, dk2, lt2, accent1-6, hlink,
    // folHlink. Non-element nodes are skipped, and a scheme with fewer children leaves the
    // remaining slots at the default theme. With no clrScheme the loop never runs.
    for (pugi::xml_node c = scheme.first_child(); c && i < 12; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        // srgbClr's val wins; a system colour uses its lastClr. A child with neither keeps its
        // default slot but still uses up its position.
        if (auto v = xml::attrValue(xml::descendant(c, "srgbClr"), "val")) *slots[i] = normalizeHex(*v);
        else if (auto l = xml::attrValue(xml::descendant(c, "sysClr"), "lastClr")) *slots[i] = normalizeHex(*l);
        ++i;
    }
    return t;
}

std::optional<std::string> readFill(pugi::xml_node fill, const ThemeColors& theme) {
    pugi::xml_node pattern = xml::child(fill, "patternFill");
    if (!pattern) return std::nullopt;
    // A patternFill without patternType counts as "none", so it has no fill here; readDxfList
    // handles that case for dxfs.
    std::string_view type = xml::attrOr(pattern, "patternType", "none");
    if (type == "none" || type == "gray125") return std::nullopt;
    pugi::xml_node fg = xml::child(pattern, "fgColor");
    if (!fg) return std::nullopt;
    // No fallback here, so an fgColor that resolves to nothing means no fill rather than black.
    return readColor(fg, theme, std::nullopt);
}

Border readBorder(pugi::xml_node border, const ThemeColors& theme) {
    Border b;
    for (BorderEdge side : kBorderEdges) {
        pugi::xml_node s = xml::child(border, edgeName(side));
        if (!s) continue;
        std::string_view style = xml::attrOr(s, "style");
        // Edges with no style or "none" are left unset, even when they carry a colour.
        if (style.empty() || style == "none") continue;
        b.set(side, borderSide(style, readColor(xml::child(s, "color"), theme).value_or("#000000")));
    }
    return b;
}

namespace {

struct StyleTables {
    // numFmts is keyed by the formats' own ids. The other tables are indexed by position, which is
    // how xf attributes refer to them.
    std::map<int, std::string> numFmts;
    std::vector<FontRecord> fonts;
    std::vector<std::optional<std::string>> fills;
    std::vector<Border> borders;
};

CellStyle readXf(pugi::xml_node xf, const StyleTables& t) {
    CellStyle s = defaultCellStyle();
    // Missing, unparsable or out-of-int-range ids read as 0.
    int fontId = intOr(xf, "fontId", 0), fillId = intOr(xf, "fillId", 0), borderId = intOr(xf, "borderId", 0);
    int numFmtId = intOr(xf, "numFmtId", 0);
    if (flagOn(xf, "applyFont") && fontId >= 0 && static_cast<std::size_t>(fontId) < t.fonts.size()) {
        const FontRecord& f = t.fonts[static_cast<std::size_t>(fontId)];
        s.fontName = f.name;
        if (f.size) s.fontSize = *f.size;
        s.bold = f.bold;
        s.italic = f.italic;
        s.underline = f.underline;
        s.strike = f.strike;
        s.fontColor = f.color;
    }
    // Unlike font and border, an applied fill with an out-of-range id clears the default fill
    // instead of keeping it.
    if (flagOn(xf, "applyFill"))
        s.fill = (fillId >= 0 && static_cast<std::size_t>(fillId) < t.fills.size()) ? t.fills[static_cast<std::size_t>(fillId)]
                                                                                     : std::nullopt;
    if (flagOn(xf, "applyBorder") && borderId >= 0 && static_cast<std::size_t>(borderId) < t.borders.size())
        s.border = t.borders[static_cast<std::size_t>(borderId)];
    s.numFmtId = numFmtId;
    // A non-zero id sets the format even when applyNumberFormat is "0". Custom formats shadow
    // built-in ones of the same id, and unknown ids read as "General".
    if (flagOn(xf, "applyNumberFormat") || numFmtId != 0) {
        auto custom = t.numFmts.find(numFmtId);
        if (custom != t.numFmts.end()) s.numFmt = custom->second;
        else s.numFmt = builtinFormat(numFmtId).value_or("General");
    }
    pugi::xml_node al = xml::child(xf, "alignment");
    if (al && flagOn(xf, "applyAlignment")) {
        std::string_view h = xml::attrOr(al, "horizontal"), v = xml::attrOr(al, "vertical");
        if (auto a = horizontalAlignNamed(h)) s.hAlign = *a;
        if (auto a = verticalAlignNamed(v)) s.vAlign = *a;
        // With alignment applied, wrap is always overwritten, false when wrapText is absent.
        s.wrap = xml::attrTrue(al, "wrapText");
        if (auto rot = xml::attrNumber(al, "textRotation")) s.textRotation = *rot;
    }
    // Read whatever applyProtection says; only a true hidden attribute changes the style.
    if (xml::attrTrue(xml::child(xf, "protection"), "hidden")) s.hidden = true;
    return s;
}

std::vector<DxfStyle> readDxfList(pugi::xml_node root, const ThemeColors& theme) {
    std::vector<DxfStyle> out;
    xml::forEachChild(xml::child(root, "dxfs"), "dxf", [&](pugi::xml_node dxf) {
        DxfStyle d;
        if (pugi::xml_node font = xml::child(dxf, "font")) {
            if (pugi::xml_node c = xml::child(font, "color")) d.fontColor = readColor(c, theme);
            // Each toggle and size is set only when its element is present, so a rule silent on
            // bold leaves bold at DxfStyle's default instead of turning it off.
            if (xml::child(font, "b")) d.bold = toggleOn(font, "b");
            if (xml::child(font, "i")) d.italic = toggleOn(font, "i");
            if (xml::child(font, "strike")) d.strike = toggleOn(font, "strike");
            if (pugi::xml_node sz = xml::child(font, "sz"))
                if (auto v = xml::attrNumber(sz, "val")) d.fontSize = *v;
        }
        if (pugi::xml_node fill = xml::child(dxf, "fill")) {
            if (auto colour = readFill(fill, theme)) d.fill = colour;
            // Differential fills written by spreadsheet programs usually have
            // no patternType and carry their colour in bgColor; reading them
            // as "none" would lose every such rule's fill.
            pugi::xml_node pattern = xml::child(fill, "patternFill");
            // The bgColor fallback is used only when patternType is missing entirely; an explicit
            // "none" or "gray125" stays without fill.
            if (!d.fill && pattern && !xml::attr(pattern, "patternType"))
                if (pugi::xml_node bg = xml::child(pattern, "bgColor")) d.fill = readColor(bg, theme, std::nullopt);
        }
        if (pugi::xml_node border = xml::child(dxf, "border")) d.border = readBorder(border, theme);
        out.push_back(std::move(d));
    });
    return out;
}

// The part's text without the content of its cell formats list, which is
// read from the text itself: a part may list millions of formats, most of
// them repeats, and a parsed tree of them all would cost far more than the
// styles they stand for.
struct CellXfsCut {
    std::string rest;
    std::optional<xmlpatch::Element> cellXfs;
};

CellXfsCut cutCellXfs(std::string_view text) {
    namespace xp = xmlpatch;
    CellXfsCut out;
    auto root = xp::rootElement(text);
    // Only a cellXfs directly under a styleSheet root is cut; anything else leaves the text whole.
    if (root && xp::localName(root->qname) == "styleSheet") out.cellXfs = xp::firstChild(text, *root, "cellXfs");
    if (out.cellXfs && !out.cellXfs->selfClosing) {
        out.rest.reserve(text.size() - (out.cellXfs->closeBegin - out.cellXfs->openEnd));
        // The open and close tags of cellXfs stay in place, so the rest still parses and has an
        // empty cellXfs. The offsets refer to `text`, not `rest`.
        out.rest.append(text.substr(0, out.cellXfs->openEnd)).append(text.substr(out.cellXfs->closeBegin));
    } else {
        // A missing or self-closing cellXfs has no content to remove.
        out.rest = std::string(text);
    }
    return out;
}

}  // namespace

StylesRead readStyles(std::string_view text, const ThemeColors& theme) {
    namespace xp = xmlpatch;
    StylesRead out;
    CellXfsCut cut = cutCellXfs(text);
    pugi::xml_document doc;
    xml::parseInPlace(doc, cut.rest);
    pugi::xml_node root = xml::child(doc, "styleSheet");

    StyleTables t;
    xml::forEachChild(xml::child(root, "numFmts"), "numFmt", [&](pugi::xml_node n) {
        t.numFmts[intOr(n, "numFmtId", 0)] = std::string(xml::attrOr(n, "formatCode", "General"));
    });
    xml::forEachChild(xml::child(root, "fonts"), "font", [&](pugi::xml_node n) { t.fonts.push_back(readFont(n, theme)); });
    // A part with no fonts gets one default record, so fontId 0 still resolves.
    if (t.fonts.empty()) t.fonts.emplace_back();
    xml::forEachChild(xml::child(root, "fills"), "fill", [&](pugi::xml_node n) { t.fills.push_back(readFill(n, theme)); });
    xml::forEachChild(xml::child(root, "borders"), "border",
                      [&](pugi::xml_node n) { t.borders.push_back(readBorder(n, theme)); });

    if (cut.cellXfs) {
        // Formats written alike are one style; past kMaxCellStyles distinct
        // ones, further formats show as the default style.
        std::unordered_map<std::string_view, int> styleByText;
        bool folded = false;
        xp::walkChildren(text, *cut.cellXfs, [&](const xp::Element& el) {
            if (xp::localName(el.qname) != "xf") return false;
            // The xf's position among xf siblings; other elements do not advance it.
            const int index = static_cast<int>(out.styleOfXf.size());
            auto [it, added] = styleByText.try_emplace(el.whole(text), static_cast<int>(out.styles.size()));
            // The key is inserted before the cap is checked. It is erased again so that a later
            // identical text does not map to a style that was never added.
            if (added && out.styles.size() >= kMaxCellStyles) {
                styleByText.erase(it);
                out.styleOfXf.push_back(0);
                folded = true;
                return false;
            }
            if (added) {
                std::string one(el.whole(text));
                pugi::xml_document xfDoc;
                xml::parseInPlace(xfDoc, one);
                out.styles.push_back(readXf(xfDoc.first_child(), t));
                // The first xf with a given text becomes its style's representative.
                out.xfOfStyle.push_back(index);
            } else {
                folded = true;
            }
            out.styleOfXf.push_back(it->second);
            return false;
        });
        // Without repeats or overflow, every xf is its own style. For example, xfs A, B, A give
        // styles [A, B], styleOfXf [0, 1, 0] and xfOfStyle [0, 1]; A, B alone leave both tables
        // empty.
        if (!folded) {
            out.styleOfXf.clear();
            out.xfOfStyle.clear();
        }
    }
    if (out.styles.empty()) out.styles.push_back(defaultCellStyle());
    // dxfs lie outside cellXfs, so the parsed rest still has them.
    out.dxfs = readDxfList(root, theme);
    return out;
}

std::vector<DxfStyle> readDxfs(std::string_view text, const ThemeColors& theme) {
    // Cutting cellXfs first keeps a huge format list out of the parse, even though only dxfs are
    // wanted.
    CellXfsCut cut = cutCellXfs(text);
    pugi::xml_document doc;
    xml::parseInPlace(doc, cut.rest);
    return readDxfList(xml::child(doc, "styleSheet"), theme);
}

}  // namespace qz
