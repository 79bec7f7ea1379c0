#include "engine/formula/shared_formula.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "engine/formula/parser.h"
#include "engine/model/geometry.h"
#include "engine/model/text_trim.h"

namespace qz {

std::string CellFormula::text() const {
    if (!f_) return {};
    return FormulaText{f_->text(), dRow_, dCol_}.resolve();
}

namespace {

using Kind = FormulaNode::Kind;

enum Corner : std::uint8_t { kRow1 = 1, kCol1 = 2, kRow2 = 4, kCol2 = 8 };

// How far the relative corners of a shared tree reach, to keep every cell it
// is moved to on the sheet.
struct Reach {
    long long minRow = kMaxSheetRow, maxRow = 1, minCol = kMaxSheetCol, maxCol = 1;
    void rowAt(long long r) { minRow = std::min(minRow, r); maxRow = std::max(maxRow, r); }
    void colAt(long long c) { minCol = std::min(minCol, c); maxCol = std::max(maxCol, c); }
    bool fits(long long dRow, long long dCol) const {
        return minRow + dRow >= 1 && maxRow + dRow <= kMaxSheetRow && minCol + dCol >= 1 && maxCol + dCol <= kMaxSheetCol;
    }
};

// One coordinate of the tree read at the cell and one place further: the
// same (a fixed corner), one more (a corner moving with the cell), anything
// else (the text moved in a way the tree does not follow: not shareable).
bool corner(long long at, long long further, std::uint8_t bit, std::uint8_t& flags) {
    if (further == at) return true;
    if (further != at + 1) return false;
    flags |= bit;
    return true;
}

// Compares the tree of a formula with the tree of its text moved one row and
// one column on, and learns which corners move (in depth-first order of the
// references). Node kinds it does not know are not shareable.
bool learnCorners(const FormulaNode& a, const FormulaNode& b, std::vector<std::uint8_t>& corners, Reach& reach) {
    if (a.kind != b.kind || a.args.size() != b.args.size()) return false;
    switch (a.kind) {
        case Kind::Number: {
            double x = a.as<NumberNode>().value, y = b.as<NumberNode>().value;
            if (std::memcmp(&x, &y, sizeof x) != 0) return false;
            break;
        }
        case Kind::String:
            if (*a.as<StringNode>().value != *b.as<StringNode>().value) return false;
            break;
        case Kind::Boolean:
            if (a.as<BooleanNode>().value != b.as<BooleanNode>().value) return false;
            break;
        case Kind::Error:
            if (a.as<ErrorNode>().code != b.as<ErrorNode>().code) return false;
            break;
        case Kind::Blank: break;
        case Kind::Missing:
            if (a.as<MissingNode>().message != b.as<MissingNode>().message) return false;
            break;
        case Kind::Ref:
        case Kind::Range: {
            const auto& x = a.as<ReferenceNode>();
            const auto& y = b.as<ReferenceNode>();
            if (!(x.sheet == y.sheet) || !(x.external == y.external)) return false;
            std::uint8_t flags = 0;
            if (a.kind == Kind::Ref) {
                const auto& p = a.as<RefNode>();
                const auto& q = b.as<RefNode>();
                if (p.absRow != q.absRow || p.absCol != q.absCol) return false;
                if (!corner(p.row, q.row, kRow1, flags) || !corner(p.col, q.col, kCol1, flags)) return false;
                if (flags & kRow1) reach.rowAt(p.row);
                if (flags & kCol1) reach.colAt(p.col);
            } else {
                const auto& p = a.as<RangeNode>();
                const auto& q = b.as<RangeNode>();
                if (!corner(p.r1, q.r1, kRow1, flags) || !corner(p.c1, q.c1, kCol1, flags) ||
                    !corner(p.r2, q.r2, kRow2, flags) || !corner(p.c2, q.c2, kCol2, flags))
                    return false;
                if (flags & kRow1) reach.rowAt(p.r1);
                if (flags & kCol1) reach.colAt(p.c1);
                if (flags & kRow2) reach.rowAt(p.r2);
                if (flags & kCol2) reach.colAt(p.c2);
            }
            corners.push_back(flags);
            return true;  // references hold no operands
        }
        case Kind::Unary:
            if (a.as<UnaryNode>().op != b.as<UnaryNode>().op) return false;
            break;
        case Kind::Percent: break;
        case Kind::Binary:
            if (a.as<BinaryNode>().op != b.as<BinaryNode>().op) return false;
            break;
        case Kind::Call: {
            const auto& x = a.as<CallNode>();
            const auto& y = b.as<CallNode>();
            if (x.name != y.name || x.function != y.function || x.written != y.written ||
                x.tooFewArguments != y.tooFewArguments)
                return false;
            break;
        }
        default: return false;
    }
    for (std::size_t i = 0; i < a.args.size(); ++i) {
        if (!a.args[i] || !b.args[i]) {
            if (a.args[i] != b.args[i]) return false;
            continue;
        }
        if (!learnCorners(*a.args[i], *b.args[i], corners, reach)) return false;
    }
    return true;
}

bool holdsReference(const FormulaNode& n) {
    if (n.isReference()) return true;
    for (const NodePtr& a : n.args)
        if (a && holdsReference(*a)) return true;
    return false;
}

template <class T>
std::shared_ptr<T> copyOf(const FormulaNode& n) {
    return std::make_shared<T>(n.as<T>());
}

// The tree moved by (dRow, dCol): references with moving corners copied and
// shifted, operators above references copied, everything else shared.
// `cornersOf` gives a reference's moving corners; it is asked for every
// reference in depth-first order.
template <class CornersOf>
NodePtr movedTree(const NodePtr& node, CornersOf& cornersOf, long long dRow, long long dCol) {
    const FormulaNode& n = *node;
    if (n.kind == Kind::Ref) {
        const std::uint8_t f = cornersOf(n);
        if (f == 0) return node;
        auto r = copyOf<RefNode>(n);
        if (f & kRow1) r->row += dRow;
        if (f & kCol1) r->col += dCol;
        return r;
    }
    if (n.kind == Kind::Range) {
        const std::uint8_t f = cornersOf(n);
        if (f == 0) return node;
        auto r = copyOf<RangeNode>(n);
        if (f & kRow1) r->r1 += dRow;
        if (f & kCol1) r->c1 += dCol;
        if (f & kRow2) r->r2 += dRow;
        if (f & kCol2) r->c2 += dCol;
        return r;
    }
    if (!holdsReference(n)) return node;
    std::shared_ptr<FormulaNode> copy;
    switch (n.kind) {
        case Kind::Unary: copy = copyOf<UnaryNode>(n); break;
        case Kind::Percent: copy = copyOf<PercentNode>(n); break;
        case Kind::Binary: copy = copyOf<BinaryNode>(n); break;
        case Kind::Call: copy = copyOf<CallNode>(n); break;
        default: return node;  // only the kinds learnCorners accepted reach here
    }
    for (NodePtr& a : copy->args)
        if (a) a = movedTree(a, cornersOf, dRow, dCol);
    return copy;
}

// The reference nodes of a tree in the depth-first order movedTree meets them.
// False when one stands below a node movedTree does not copy.
bool collectRefs(const FormulaNode& n, std::vector<const FormulaNode*>& out) {
    if (n.isReference()) {
        out.push_back(&n);
        return true;
    }
    if (!holdsReference(n)) return true;
    if (n.kind != Kind::Unary && n.kind != Kind::Percent && n.kind != Kind::Binary && n.kind != Kind::Call) return false;
    for (const NodePtr& a : n.args)
        if (a && !collectRefs(*a, out)) return false;
    return true;
}

// ---- grouping --------------------------------------------------------------

// Whether a cell word is spelled as moving writes it: upper-case letters, a
// row from 1 without leading zeros (and read without saturating).
bool spelledAsMoved(const lex::Corner& k) {
    for (char ch : k.letters)
        if (ch < 'A' || ch > 'Z') return false;
    return k.digits.front() != '0' && k.row < kSaturatedRow;
}

struct Group {
    std::size_t slot = 0;  // the first cell seen with the key
    int row = 0, col = 0;
    bool movable = false;  // the first cell's text
    enum class State : unsigned char { Unknown, Shared, Alone } state = State::Unknown;
    FormulaPtr shared;
    Reach reach;
};

// Whether the group's first formula can be shared, and its shared Formula.
void settle(Group& g, const std::string& text) {
    g.state = Group::State::Alone;
    try {
        NodePtr here = parseFormula(text);
        NodePtr further = parseFormula(shiftSharedFormula(text, g.row, g.col, g.row + 1LL, g.col + 1LL));
        std::vector<std::uint8_t> corners;
        if (!learnCorners(*here, *further, corners, g.reach)) return;
        FormulaPtr shared = FormulaPtr::make(text, std::move(corners));
        auto slot = std::make_shared<Formula::Parsed>();
        slot->tree = std::move(here);
        shared->setParsed(std::move(slot));
        g.shared = std::move(shared);
        g.state = Group::State::Shared;
    } catch (...) {
        // A formula that does not parse stays the cell's own; the pass reports it.
    }
}

struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

}  // namespace

FormulaShape formulaShape(std::string_view text, long long row, long long col, std::string& key) {
    FormulaShape shape;
    // A text holding the key's own marker could pass for another key.
    const bool plain = text.find('\x01') == std::string_view::npos;
    shape.movable = shape.canonical = shape.onSheet = plain;
    // Moving drops a leading "=" (after any blanks).
    const char first = text.empty() ? '\0' : text.front();
    if (first == '=' || lex::isBlank(first) || static_cast<unsigned char>(first) >= 0x80) {
        const std::string_view lead = trimUnicodeSpace(text);
        if (!lead.empty() && lead.front() == '=') shape.movable = false;
    }
    // Whole columns and rows are written with ":"; a cell word starts none.
    const bool colon = text.find(':') != std::string_view::npos;
    lex::Lexer lexer(text);
    while (!lexer.atEnd()) {
        const lex::Token tok = lexer.next();
        const bool afterQuote = tok.start > 0 && text[tok.start - 1] == '\'';
        if (shape.movable) {
            // What moving reads otherwise than this walk does: a book prefix
            // without "!" after it, whole columns or rows.
            if (tok.kind == lex::TokenKind::BookPrefix) {
                const std::size_t bang = lex::skipBlanks(text, tok.end);
                if (bang >= text.size() || text[bang] != '!') shape.movable = false;
            }
            if (colon && tok.kind != lex::TokenKind::String && tok.kind != lex::TokenKind::QuotedName &&
                tok.kind != lex::TokenKind::Cell && !afterQuote && lex::wholeSpanAt(text, tok.start))
                shape.movable = false;
        }
        if (tok.kind != lex::TokenKind::Cell) {
            key.append(text.substr(tok.start, tok.end - tok.start));
            continue;
        }
        const lex::Corner& k = tok.corner;
        char buffer[48];
        char* at = buffer;
        *at++ = '\x01';
        *at++ = k.absCol ? '$' : '~';
        at = std::to_chars(at, buffer + sizeof buffer, k.absCol ? k.col : k.col - col).ptr;
        *at++ = k.absRow ? '$' : '~';
        at = std::to_chars(at, buffer + sizeof buffer, k.absRow ? k.row : k.row - row).ptr;
        key.append(buffer, at);
        // Moving leaves these as written.
        if (afterQuote || k.rowPastSheets()) shape.movable = false;
        if (!spelledAsMoved(k)) shape.canonical = false;
        if (k.row < 1 || k.row > kMaxSheetRow || k.col > kMaxSheetCol) {
            shape.onSheet = false;
        } else {
            if (!k.absRow) {
                shape.minRow = std::min(shape.minRow, static_cast<int>(k.row));
                shape.maxRow = std::max(shape.maxRow, static_cast<int>(k.row));
            }
            if (!k.absCol) {
                shape.minCol = std::min(shape.minCol, static_cast<int>(k.col));
                shape.maxCol = std::max(shape.maxCol, static_cast<int>(k.col));
            }
        }
    }
    return shape;
}

std::optional<FormulaShape> movedShape(const FormulaShape& shape, long long dRow, long long dCol) {
    if (!shape.movable || !shape.onSheet) return std::nullopt;
    FormulaShape out = shape;
    // Moved words are written as moving writes them, and stay words of the
    // same kind while they stay on the sheet.
    out.canonical = true;
    if (shape.minRow <= shape.maxRow) {
        if (shape.minRow + dRow < 1 || shape.maxRow + dRow > kMaxSheetRow) return std::nullopt;
        out.minRow = static_cast<int>(shape.minRow + dRow);
        out.maxRow = static_cast<int>(shape.maxRow + dRow);
    }
    if (shape.minCol <= shape.maxCol) {
        if (shape.minCol + dCol < 1 || shape.maxCol + dCol > kMaxSheetCol) return std::nullopt;
        out.minCol = static_cast<int>(shape.minCol + dCol);
        out.maxCol = static_cast<int>(shape.maxCol + dCol);
    }
    return out;
}

std::string FormulaText::resolve() const {
    if (dRow == 0 && dCol == 0) return std::string(written);
    return shiftSharedFormula(written, 1, 1, 1 + static_cast<long long>(dRow), 1 + static_cast<long long>(dCol));
}

struct FormulaGrouper::Groups {
    std::unordered_map<std::string, Group, KeyHash, std::equal_to<>> map;
};

FormulaGrouper::FormulaGrouper(CellStore& cells) : cells_(cells), groups_(std::make_unique<Groups>()) {}
FormulaGrouper::~FormulaGrouper() = default;

CellFormula FormulaGrouper::offer(std::size_t slot, int row, int col, std::string_view key, const FormulaShape& shape,
                                  const FormulaText& text) {
    auto& map = groups_->map;
    auto it = map.find(key);
    if (it == map.end()) {
        Group& g = map.emplace(std::string(key), Group{}).first->second;
        g.slot = slot;
        g.row = row;
        g.col = col;
        g.movable = shape.movable;
        return nullptr;
    }
    Group& g = it->second;
    if (g.state == Group::State::Alone) return nullptr;
    const long long dRow = static_cast<long long>(row) - g.row, dCol = static_cast<long long>(col) - g.col;
    if (g.state == Group::State::Unknown) {
        settle(g, cells_.atSlot(g.slot)->formula.get()->text());
        if (g.state != Group::State::Shared) return nullptr;
        cells_.mutAtSlot(g.slot)->formula = CellFormula(g.shared, 0, 0);
    }
    if (!g.reach.fits(dRow, dCol)) return nullptr;
    // Same key: a movable text moved here writes what a text spelled as
    // moving writes holds, word for word; anything else is compared.
    if (!(g.movable && shape.canonical)) {
        const std::string moved = shiftSharedFormula(g.shared->text(), g.row, g.col, row, col);
        if (text.dRow == 0 && text.dCol == 0 ? moved != text.written : moved != text.resolve()) return nullptr;
    }
    return CellFormula(g.shared, static_cast<int>(dRow), static_cast<int>(dCol));
}

NodePtr formulaTree(const CellFormula& formula) {
    NodePtr tree = parsedFormula(*formula.get());
    if (!formula.get()->isShared() || (formula.rowDistance() == 0 && formula.colDistance() == 0)) return tree;
    const std::uint8_t* next = formula.get()->relativeCorners().data();
    auto inOrder = [&next](const FormulaNode&) { return *next++; };
    return movedTree(tree, inOrder, formula.rowDistance(), formula.colDistance());
}

MovingRefs::MovingRefs(const Formula& shared) : tree_(parsedFormula(shared)) {
    std::vector<const FormulaNode*> refs;
    const std::vector<std::uint8_t>& corners = shared.relativeCorners();
    if (!collectRefs(*tree_, refs) || refs.size() != corners.size()) return;
    refs_.reserve(refs.size());
    for (std::size_t i = 0; i < refs.size(); ++i) refs_.emplace_back(refs[i], corners[i]);
    std::sort(refs_.begin(), refs_.end());
    // A node standing twice in the tree is one lookup for two places: fine
    // only when both move alike.
    for (std::size_t i = 1; i < refs_.size(); ++i)
        if (refs_[i].first == refs_[i - 1].first && refs_[i].second != refs_[i - 1].second) return;
    refs_.erase(std::unique(refs_.begin(), refs_.end()), refs_.end());
    usable_ = true;
}

std::uint8_t MovingRefs::corners(const FormulaNode& ref) const {
    auto it = std::lower_bound(refs_.begin(), refs_.end(), &ref,
                               [](const std::pair<const FormulaNode*, std::uint8_t>& e, const FormulaNode* n) {
                                   return std::less<const FormulaNode*>()(e.first, n);
                               });
    return it != refs_.end() && it->first == &ref ? it->second : 0;
}

RefRect MovingRefs::movedRect(const ReferenceNode& ref, long long dRow, long long dCol) const {
    const std::uint8_t f = corners(ref);
    if (ref.kind == Kind::Ref) {
        const auto& r = ref.as<RefNode>();
        const long long row = r.row + ((f & kRow1) ? dRow : 0), col = r.col + ((f & kCol1) ? dCol : 0);
        return {row, col, row, col};
    }
    const auto& g = ref.as<RangeNode>();
    const long long r1 = g.r1 + ((f & kRow1) ? dRow : 0), c1 = g.c1 + ((f & kCol1) ? dCol : 0);
    const long long r2 = g.r2 + ((f & kRow2) ? dRow : 0), c2 = g.c2 + ((f & kCol2) ? dCol : 0);
    return {std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
}

std::pair<long long, long long> MovingRefs::movedCorner(const ReferenceNode& ref, long long dRow, long long dCol) const {
    const std::uint8_t f = corners(ref);
    return {ref.firstRow() + ((f & kRow1) ? dRow : 0), ref.firstCol() + ((f & kCol1) ? dCol : 0)};
}

NodePtr MovingRefs::moved(const NodePtr& node, long long dRow, long long dCol) const {
    auto lookUp = [this](const FormulaNode& ref) { return corners(ref); };
    return movedTree(node, lookUp, dRow, dCol);
}

void shareFormulas(Sheet& sheet) {
    CellStore& cells = sheet.cells;
    FormulaGrouper grouper(cells);
    std::string key;
    for (std::size_t slot = 0; slot < cells.slotCount(); ++slot) {
        const Cell* c = cells.atSlot(slot);
        // Formulas already parsed are left alone: their tree may not be their text's (one made by hand).
        if (!c || !c->formula) continue;
        const Formula& f = *c->formula.get();
        if (f.isShared() || f.grouped() || f.parsed()) continue;
        key.clear();
        const FormulaShape shape = formulaShape(f.text(), c->row, c->col, key);
        CellFormula joined = grouper.offer(slot, c->row, c->col, key, shape, FormulaText{f.text()});
        if (joined) cells.mutAtSlot(slot)->formula = std::move(joined);
    }
}

void unshareFormulas(CellStore& cells) {
    for (std::size_t slot = 0; slot < cells.slotCount(); ++slot) {
        const Cell* c = cells.atSlot(slot);
        if (!c || !c->formula) continue;
        const Formula& f = *c->formula.get();
        if (!f.isShared() && !f.grouped()) continue;
        std::string text = c->formula.text();
        cells.mutAtSlot(slot)->setFormula(std::move(text));
    }
}

void shareFormulas(Workbook& wb) {
    for (std::size_t s = 0; s < wb.sheetCount(); ++s) {
        const Sheet& sheet = wb.sheet(s);
        bool own = false;
        for (const Cell& c : sheet.cells)
            if (c.formula && !c.formula.get()->isShared() && !c.formula.get()->grouped() && !c.formula.get()->parsed()) {
                own = true;
                break;
            }
        if (own) shareFormulas(wb.mutSheet(s));
    }
}

}  // namespace qz
