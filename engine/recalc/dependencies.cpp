#include "engine/recalc/dependencies.h"

#include <algorithm>
#include <climits>
#include <map>
#include <tuple>

#include "engine/formula/functions.h"
#include "engine/formula/parser.h"
#include "engine/formula/shared_formula.h"

namespace qz {

namespace {

using Kind = FormulaNode::Kind;

constexpr int kBandShift = 5;           // 32 rows per band
constexpr long long kMaxBucketsPerRect = 64;  // beyond this a rectangle goes to the wide list

int clampInt(long long v) { return static_cast<int>(std::clamp<long long>(v, 0, INT_MAX)); }

std::uint64_t bucketKey(int col, int band) {
    return (std::uint64_t(std::uint32_t(col)) << 32) | std::uint32_t(band);
}

class Collector {
public:
    Collector(const Workbook& wb, std::size_t sheet, FormulaDeps& out) : wb_(wb), sheet_(sheet), out_(out) {}

    // The sheet a ref or range reads, as evaluation resolves it; none for an
    // external part (the formula is volatile then) or an unknown sheet (#REF!).
    std::optional<std::size_t> sheetOf(const ReferenceNode& n) {
        if (n.external) {
            out_.isVolatile = true;
            return std::nullopt;
        }
        if (!n.sheet || n.sheet->empty()) return sheet_;
        return wb_.findSheet(*n.sheet);
    }

    void addRect(std::size_t sheet, const RefRect& r) {
        out_.reads.push_back({static_cast<std::uint32_t>(sheet), clampInt(r.r1), clampInt(r.c1), clampInt(r.r2),
                              clampInt(r.c2)});
    }

    void walk(const FormulaNode& root) {
        std::vector<std::pair<const FormulaNode*, int>> todo{{&root, 1}};
        while (!todo.empty()) {
            auto [n, depth] = todo.back();
            todo.pop_back();
            out_.treeDepth = std::max(out_.treeDepth, depth);
            if (n->isReference()) {
                const auto& ref = n->as<ReferenceNode>();
                if (auto s = sheetOf(ref)) {
                    addRect(*s, ref.rect());
                    // Sheet1:Sheet3!A1: every sheet between the two as well.
                    if (ref.lastSheet)
                        if (auto last = wb_.findSheet(*ref.lastSheet))
                            for (std::size_t k = std::min(*s, *last); k <= std::max(*s, *last); ++k) addRect(k, ref.rect());
                }
                continue;
            }
            if (n->kind == Kind::Name) {
                if (NodePtr tree = nameTree(n->as<NameNode>())) todo.emplace_back(tree.get(), depth + 1);
                continue;
            }
            if (n->kind == Kind::Table) {
                tableReads(n->as<TableRefNode>());
                continue;
            }
            if (n->kind == Kind::Call) {
                const auto& call = n->as<CallNode>();
                if (call.function && call.function->isVolatile) out_.isVolatile = true;
                // Their totals can leave hidden rows out, and hiding a row changes no cell.
                if (call.name == "SUBTOTAL" || call.name == "AGGREGATE") out_.isVolatile = true;
                if (call.name == "SUMIF") sumIfShape(call);
            }
            for (const NodePtr& a : n->args)
                if (a) todo.emplace_back(a.get(), depth + 1);
        }
    }

private:
    // The tree of a defined name the formula uses (kept alive while walking);
    // none for an unknown or unreadable name, or past the expansion budget
    // (names defined through themselves).
    NodePtr nameTree(const NameNode& n) {
        if (!wb_.definedNames || ++expansions_ > kMaxExpansions) return nullptr;
        const DefinedName* def = wb_.definedNames->find(n.name, n.sheet ? *n.sheet : wb_.sheet(sheet_).name);
        if (!def) return nullptr;
        try {
            NodePtr tree = cachedParse(wb_, def->formula);
            held_.push_back(tree);
            return tree;
        } catch (...) {
            return nullptr;  // evaluating it fails the same way, reading nothing
        }
    }

    // A structured reference may read any cell of its table; one naming no
    // table reads the table holding the formula, which is not known here, so
    // the formula is computed after every edit.
    void tableReads(const TableRefNode& n) {
        if (n.table.empty()) {
            out_.isVolatile = true;
            return;
        }
        const TableDef* t = findTable(wb_.tables, n.table);
        if (!t) return;
        if (auto s = wb_.findSheet(t->sheet)) addRect(*s, {t->ref.r1, t->ref.c1, t->ref.r2, t->ref.c2});
    }

    // SUMIF reads its sum cells in the criteria range's shape, from the sum
    // range's top-left corner, whatever size the sum range was written with.
    void sumIfShape(const CallNode& call) {
        if (call.args.size() < 3 || !call.args[0] || !call.args[2]) return;
        if (!call.args[0]->isReference() || !call.args[2]->isReference()) return;
        const auto& sum = call.args[2]->as<ReferenceNode>();
        auto s = sheetOf(sum);
        if (!s) return;
        const RefRect cr = call.args[0]->as<ReferenceNode>().rect(), sr = sum.rect();
        addRect(*s, {sr.r1, sr.c1, sr.r1 + (cr.r2 - cr.r1), sr.c1 + (cr.c2 - cr.c1)});
    }

    static constexpr int kMaxExpansions = 256;
    const Workbook& wb_;
    std::size_t sheet_;
    FormulaDeps& out_;
    std::vector<NodePtr> held_;
    int expansions_ = 0;
};

}  // namespace

FormulaDeps formulaDependencies(const CellFormula& formula, const Workbook& wb, std::size_t sheet) {
    FormulaDeps deps;
    NodePtr tree;
    try {
        tree = formulaTree(formula);
    } catch (...) {
        return deps;  // a parse failure is its own result and reads nothing
    }
    if (tree) Collector(wb, sheet, deps).walk(*tree);
    return deps;
}

void DependencyIndex::add(const CellRect& rect, const FormulaKey& reader) {
    if (rect.sheet >= sheets_.size() || rect.r2 < rect.r1 || rect.c2 < rect.c1) return;
    SheetPart& part = sheets_[rect.sheet];
    const Entry e{rect.r1, rect.c1, rect.r2, rect.c2, reader};
    const long long bands = (rect.r2 >> kBandShift) - (rect.r1 >> kBandShift) + 1;
    const long long cols = static_cast<long long>(rect.c2) - rect.c1 + 1;
    if (bands * cols > kMaxBucketsPerRect) {
        part.wide.push_back(e);
        return;
    }
    // Counted wide, so a rectangle ending at the largest column ends the loop.
    for (long long c = rect.c1; c <= rect.c2; ++c)
        for (int b = rect.r1 >> kBandShift; b <= rect.r2 >> kBandShift; ++b)
            part.buckets[bucketKey(static_cast<int>(c), b)].push_back(e);
}

std::optional<DependencyIndex::SharedGroup> DependencyIndex::sharedGroup(const CellFormula& formula, const Workbook& wb,
                                                                          std::uint32_t sheet) {
    // The reads at distance 0 and one row and column on: each rectangle
    // either stays or moves by one in a direction, its two sides together.
    const FormulaDeps here = formulaDependencies(CellFormula(formula.object(), 0, 0), wb, sheet);
    const FormulaDeps further = formulaDependencies(CellFormula(formula.object(), 1, 1), wb, sheet);
    if (here.isVolatile || further.isVolatile || here.reads.size() != further.reads.size()) return std::nullopt;
    SharedGroup g;
    g.sheet = sheet;
    for (std::size_t i = 0; i < here.reads.size(); ++i) {
        const CellRect& a = here.reads[i];
        const CellRect& b = further.reads[i];
        if (a.sheet != b.sheet) return std::nullopt;
        SharedRead read{a};
        if (b.r1 == a.r1 + 1 && b.r2 == a.r2 + 1) read.rowsMove = true;
        else if (b.r1 != a.r1 || b.r2 != a.r2) return std::nullopt;
        if (b.c1 == a.c1 + 1 && b.c2 == a.c2 + 1) read.colsMove = true;
        else if (b.c1 != a.c1 || b.c2 != a.c2) return std::nullopt;
        g.reads.push_back(read);
    }
    maxTreeDepth_ = std::max(maxTreeDepth_, here.treeDepth);
    return g;
}

std::shared_ptr<const DependencyIndex> DependencyIndex::build(const Workbook& wb) {
    auto index = std::make_shared<DependencyIndex>();
    index->sheets_.resize(wb.sheetCount());
    constexpr std::size_t kOwnEntries = static_cast<std::size_t>(-1);
    std::map<std::pair<std::uint32_t, const Formula*>, std::size_t> groupOf;  // kOwnEntries: entries per cell
    std::vector<std::vector<SharedMember>> members;  // by group
    for (std::size_t s = 0; s < wb.sheetCount(); ++s)
        for (const Cell& c : wb.sheet(s).cells) {
            if (!c.hasFormula()) continue;
            const auto sheet = static_cast<std::uint32_t>(s);
            const FormulaKey key{sheet, c.row, c.col};
            if (c.formula.get()->isShared()) {
                auto [it, fresh] = groupOf.try_emplace({sheet, c.formula.get()}, kOwnEntries);
                if (fresh)
                    if (auto g = index->sharedGroup(c.formula, wb, sheet)) {
                        it->second = index->groups_.size();
                        index->groups_.push_back(std::move(*g));
                        members.emplace_back();
                    }
                if (it->second != kOwnEntries) {
                    members[it->second].push_back({c.formula.rowDistance(), c.formula.colDistance(), c.row, c.col});
                    continue;
                }
            }
            FormulaDeps deps = formulaDependencies(c.formula, wb, s);
            for (const CellRect& r : deps.reads) index->add(r, key);
            if (deps.isVolatile) index->volatiles_.push_back(key);
            index->maxTreeDepth_ = std::max(index->maxTreeDepth_, deps.treeDepth);
        }
    for (std::size_t g = 0; g < index->groups_.size(); ++g) index->groups_[g].runs = runsOf(std::move(members[g]));
    // The index is immutable from here on: no room kept for growth.
    for (SheetPart& part : index->sheets_) {
        for (auto& [key, entries] : part.buckets) entries.shrink_to_fit();
        part.wide.shrink_to_fit();
    }
    return index;
}

std::vector<DependencyIndex::SharedRun> DependencyIndex::runsOf(std::vector<SharedMember> members) {
    // Members of a formula filled down come in this order already (no two share a key).
    auto before = [](const SharedMember& a, const SharedMember& b) {
        return std::tie(a.dCol, a.col, a.dRow) < std::tie(b.dCol, b.col, b.dRow);
    };
    if (!std::is_sorted(members.begin(), members.end(), before)) std::sort(members.begin(), members.end(), before);
    std::vector<SharedRun> runs;
    for (const SharedMember& m : members) {
        if (!runs.empty()) {
            SharedRun& r = runs.back();
            if (r.count < kMaxRun && m.dCol == r.first.dCol && m.col == r.first.col &&
                static_cast<long long>(m.dRow) == static_cast<long long>(r.first.dRow) + r.count &&
                static_cast<long long>(m.row) == static_cast<long long>(r.first.row) + r.count) {
                ++r.count;
                continue;
            }
        }
        runs.push_back({m, 1});
    }
    std::sort(runs.begin(), runs.end(), [](const SharedRun& a, const SharedRun& b) { return a.first.dRow < b.first.dRow; });
    runs.shrink_to_fit();
    return runs;
}

void DependencyIndex::forEachSharedReader(std::uint32_t sheet, int r1, int c1, int r2, int c2,
                                          const std::function<void(const FormulaKey&)>& fn) const {
    for (const SharedGroup& g : groups_)
        for (const SharedRead& read : g.reads) {
            const CellRect& t = read.rect;
            if (t.sheet != sheet) continue;
            // Distances whose moved rectangle meets the query, row-wise and column-wise.
            long long loRow = LLONG_MIN, hiRow = LLONG_MAX, loCol = LLONG_MIN, hiCol = LLONG_MAX;
            if (read.rowsMove) {
                loRow = static_cast<long long>(r1) - t.r2;
                hiRow = static_cast<long long>(r2) - t.r1;
            } else if (t.r1 > r2 || r1 > t.r2) {
                continue;
            }
            if (read.colsMove) {
                loCol = static_cast<long long>(c1) - t.c2;
                hiCol = static_cast<long long>(c2) - t.c1;
            } else if (t.c1 > c2 || c1 > t.c2) {
                continue;
            }
            // A run starting up to kMaxRun - 1 rows before loRow may reach it.
            auto it = loRow <= LLONG_MIN + kMaxRun
                          ? g.runs.begin()
                          : std::lower_bound(g.runs.begin(), g.runs.end(), loRow - (kMaxRun - 1),
                                             [](const SharedRun& r, long long d) { return r.first.dRow < d; });
            for (; it != g.runs.end() && it->first.dRow <= hiRow; ++it) {
                const SharedMember& m = it->first;
                if (m.dCol < loCol || m.dCol > hiCol) continue;
                const long long from = std::max<long long>(loRow, m.dRow);
                const long long to = std::min<long long>(hiRow, static_cast<long long>(m.dRow) + it->count - 1);
                for (long long d = from; d <= to; ++d) fn({g.sheet, static_cast<int>(m.row + (d - m.dRow)), m.col});
            }
        }
}

void DependencyIndex::forEachReader(std::uint32_t sheet, int r1, int c1, int r2, int c2,
                                    const std::function<void(const FormulaKey&)>& fn) const {
    if (sheet >= sheets_.size()) return;
    forEachSharedReader(sheet, r1, c1, r2, c2, fn);
    const SheetPart& part = sheets_[sheet];
    for (const Entry& e : part.wide)
        if (e.r1 <= r2 && r1 <= e.r2 && e.c1 <= c2 && c1 <= e.c2) fn(e.reader);
    auto visit = [&](const std::vector<Entry>& entries) {
        for (const Entry& e : entries)
            if (e.r1 <= r2 && r1 <= e.r2 && e.c1 <= c2 && c1 <= e.c2) fn(e.reader);
    };
    const long long bands = (r2 >> kBandShift) - (r1 >> kBandShift) + 1;
    const long long cols = static_cast<long long>(c2) - c1 + 1;
    if (bands * cols > static_cast<long long>(part.buckets.size())) {
        // A large query: every bucket once (an entry may sit in several; callers dedupe).
        for (const auto& [key, entries] : part.buckets) visit(entries);
        return;
    }
    for (long long c = c1; c <= c2; ++c)
        for (int b = r1 >> kBandShift; b <= r2 >> kBandShift; ++b)
            if (auto it = part.buckets.find(bucketKey(static_cast<int>(c), b)); it != part.buckets.end()) visit(it->second);
}

void DependencyView::forEachReader(std::uint32_t sheet, int r1, int c1, int r2, int c2,
                                   const std::function<void(const FormulaKey&)>& fn) const {
    if (overlay_.empty()) {
        base_.forEachReader(sheet, r1, c1, r2, c2, fn);
        return;
    }
    base_.forEachReader(sheet, r1, c1, r2, c2, [&](const FormulaKey& k) {
        if (!overlay_.count(k)) fn(k);  // changed since the index was built: the overlay speaks for it
    });
    for (const auto& [key, deps] : overlay_)
        for (const CellRect& r : deps.reads)
            if (r.sheet == sheet && r.intersects(r1, c1, r2, c2)) {
                fn(key);
                break;
            }
}

void DependencyView::forEachVolatile(const std::function<void(const FormulaKey&)>& fn) const {
    for (const FormulaKey& k : base_.volatiles())
        if (!overlay_.count(k)) fn(k);
    for (const auto& [key, deps] : overlay_)
        if (deps.isVolatile) fn(key);
}

int DependencyView::maxTreeDepth() const {
    int d = base_.maxTreeDepth();
    for (const auto& [key, deps] : overlay_) d = std::max(d, deps.treeDepth);
    return d;
}

}  // namespace qz
