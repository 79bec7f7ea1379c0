// The formula parser: a hand-written recursive descent over the
// characters of the text (no token list), the cell's parse slot and the
// text-keyed parse cache.
#include "engine/formula/parser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "engine/model/address.h"
#include "engine/model/ascii_case.h"

namespace qz {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isIdentStart(char c) { return isLetter(c) || c == '_'; }
bool isIdentChar(char c) { return isLetter(c) || isDigit(c) || c == '.' || c == '_'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isSheetRunChar(char c) { return isLetter(c) || isDigit(c) || c == '.' || c == '_' || c == ' '; }
using ascii::equalsIgnoreCase;

// Byte length of the UTF-8 sequence starting with this byte (1 for stray bytes).
std::size_t utf8Length(unsigned char lead) {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

// The value of a decimal literal already matched by readNumber (digits, an
// optional "." and digits, an optional exponent). Out-of-range literals give
// infinity or zero, as a decimal conversion would.
double numberFromLiteral(std::string_view lit) {
    double v = 0;
    auto [ptr, ec] = std::from_chars(lit.data(), lit.data() + lit.size(), v, std::chars_format::general);
    if (ec == std::errc() && ptr == lit.data() + lit.size()) return v;
    // Range error: estimate the decimal magnitude to tell overflow from underflow.
    std::size_t k = 0;
    long long mag = 0;
    bool seenNonZero = false;
    while (k < lit.size() && isDigit(lit[k])) {
        if (lit[k] != '0') seenNonZero = true;
        if (seenNonZero) ++mag;
        ++k;
    }
    if (k < lit.size() && lit[k] == '.') {
        ++k;
        while (k < lit.size() && isDigit(lit[k])) {
            if (!seenNonZero) {
                if (lit[k] != '0') seenNonZero = true;
                else --mag;
            }
            ++k;
        }
    }
    if (!seenNonZero) return 0;
    if (k < lit.size() && (lit[k] == 'e' || lit[k] == 'E')) {
        ++k;
        bool neg = false;
        if (k < lit.size() && (lit[k] == '+' || lit[k] == '-')) neg = lit[k++] == '-';
        long long e = 0;
        while (k < lit.size() && isDigit(lit[k])) e = std::min<long long>(e * 10 + (lit[k++] - '0'), 1LL << 40);
        mag += neg ? -e : e;
    }
    return mag > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

// A node under construction and its height (nodes on the longest path to a leaf).
struct Sub {
    NodePtr node;
    int height = 1;
};

struct CellToken {
    long long row = 0, col = 0;
    bool absRow = false, absCol = false;
};

struct Prefix {
    bool present = false;  // a quoted or bracketed prefix was read
    std::optional<std::string> sheet;
    std::optional<ExternalRef> external;
};

// Failures are built out of line so that the recursive parse functions keep
// small stack frames (the message strings live only in these frames).
[[noreturn, gnu::noinline, gnu::cold]] void fail(const char* code, std::string_view message) {
    throw FormulaError(code, std::string(message));
}
[[noreturn, gnu::noinline, gnu::cold]] void failUnexpected(const char* code, std::string_view what) {
    throw FormulaError(code, "Unexpected '" + std::string(what) + "'");
}

// Stack use: every nesting level passes once through parseCompare ..
// parsePrimary (and readRefOrCall / readCall for calls). Nodes wait on an
// operand stack rather than in return values, and helpers that are not on that
// path are kept out of line, so the frames on it stay small: about 340 bytes a
// level in an optimised build, some 90 KB at kMaxFormulaNesting.
#define QZ_OUT_OF_LINE [[gnu::noinline]]

// The operand stack of the parser, reused by every parse on a thread so that
// a parse allocates nothing but the tree itself.
struct OperandStack {
    std::vector<Sub> items;
    bool inUse = false;
};

class FormulaParser {
public:
    explicit FormulaParser(std::string_view text) : s(text), out(acquire()) {}
    ~FormulaParser() {
        out.clear();  // drop what a failed parse left behind
        if (out.capacity() > 4096) std::vector<Sub>().swap(out);
        if (&out == &threadStack().items) threadStack().inUse = false;
    }
    FormulaParser(const FormulaParser&) = delete;
    FormulaParser& operator=(const FormulaParser&) = delete;

    // The whole text: one expression and nothing but white space after it.
    NodePtr parseAll() {
        parseExpr();
        skip();
        if (!eof()) failUnexpected("#NAME?", rest());
        return std::move(out.back().node);
    }

private:
    std::string_view s;
    std::size_t i = 0;
    int nesting = 0;
    // Finished operands. Every parse* and read* operation below pushes exactly
    // one node; operators pop their operands. Keeping the nodes here instead
    // of in return values keeps the frames of the recursive functions small.
    std::vector<Sub> own;  // used only if the thread's stack is busy
    std::vector<Sub>& out;

    static OperandStack& threadStack() {
        thread_local OperandStack stack;
        return stack;
    }
    std::vector<Sub>& acquire() {
        OperandStack& t = threadStack();
        if (t.inUse) return own;
        t.inUse = true;
        t.items.clear();
        return t.items;
    }

    // One open nesting level (parenthesis, argument list, sign, "^" operand).
    struct Level {
        explicit Level(FormulaParser& p) : p(p) {
            if (++p.nesting > kMaxFormulaNesting) {
                --p.nesting;
                throw FormulaDepthError(kFormulaDepthMessage);
            }
        }
        ~Level() { --p.nesting; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;
        FormulaParser& p;
    };

    // ---- primitive steps ---------------------------------------------------
    bool eof() const { return i >= s.size(); }
    std::string_view rest() const { return eof() ? std::string_view() : s.substr(i); }
    // The character at i, or NUL at the end (check eof() where a NUL in the text matters).
    char peek() const { return eof() ? '\0' : s[i]; }
    void skip() {
        while (i < s.size() && isBlank(s[i])) ++i;
    }
    bool eat(std::string_view token) {
        skip();
        if (s.substr(i).starts_with(token)) {
            i += token.size();
            return true;
        }
        return false;
    }
    std::string_view currentChar() const { return s.substr(i, utf8Length(static_cast<unsigned char>(s[i]))); }

    // ---- node construction -------------------------------------------------
    static void checkHeight(int h) {
        if (h > kMaxFormulaTreeDepth) throw FormulaDepthError(kFormulaDepthMessage);
    }
    static std::shared_ptr<FormulaNode> node(FormulaNode::Kind kind) {
        auto n = std::make_shared<FormulaNode>();
        n->kind = kind;
        return n;
    }
    void push(std::shared_ptr<FormulaNode> n, int height = 1) { out.push_back(Sub{std::move(n), height}); }

    // The top operand becomes the operand of a unary or percent node.
    QZ_OUT_OF_LINE void reduceUnary(FormulaNode::Kind kind, std::string_view op) {
        Sub& x = out.back();
        checkHeight(x.height + 1);
        auto n = node(kind);
        n->text = std::string(op);
        n->args.reserve(1);
        n->args.push_back(std::move(x.node));
        x = Sub{std::move(n), x.height + 1};
    }
    // The two top operands become the operands of a binary node.
    QZ_OUT_OF_LINE void reduceBinary(std::string_view op) {
        Sub& r = out.back();
        Sub& l = out[out.size() - 2];
        const int h = std::max(l.height, r.height) + 1;
        checkHeight(h);
        auto n = node(FormulaNode::Kind::Binary);
        n->text = std::string(op);
        n->args.reserve(2);
        n->args.push_back(std::move(l.node));
        n->args.push_back(std::move(r.node));
        out.pop_back();
        out.back() = Sub{std::move(n), h};
    }
    // The operands from `first` on become the arguments of a call.
    QZ_OUT_OF_LINE void reduceCall(std::string_view name, std::size_t first) {
        auto n = node(FormulaNode::Kind::Call);
        n->text = ascii::upper(name);
        int h = 0;
        n->args.reserve(out.size() - first);
        for (std::size_t k = first; k < out.size(); ++k) {
            h = std::max(h, out[k].height);
            n->args.push_back(std::move(out[k].node));
        }
        checkHeight(h + 1);
        out.resize(first);
        push(std::move(n), h + 1);
    }
    QZ_OUT_OF_LINE void pushRef(const Prefix& p, const CellToken& t) {
        auto n = node(FormulaNode::Kind::Ref);
        n->sheet = p.sheet;
        n->external = p.external;
        n->row = t.row;
        n->col = t.col;
        n->absRow = t.absRow;
        n->absCol = t.absCol;
        push(std::move(n));
    }
    QZ_OUT_OF_LINE void pushRange(const Prefix& p, const CellToken& a, const CellToken& b) {
        auto n = node(FormulaNode::Kind::Range);
        n->sheet = p.sheet;
        n->external = p.external;
        n->r1 = a.row;
        n->c1 = a.col;
        n->r2 = b.row;
        n->c2 = b.col;
        push(std::move(n));
    }

    // ---- grammar -----------------------------------------------------------
    void parseExpr() { parseCompare(); }

    void parseCompare() {
        parseConcat();
        for (;;) {
            skip();
            if (eof()) return;
            // The first of "<=", ">=", "<>", "=", "<", ">" the text starts with.
            const char c = s[i];
            const char next = i + 1 < s.size() ? s[i + 1] : '\0';
            std::string_view op;
            if (c == '<') op = next == '=' ? "<=" : next == '>' ? "<>" : "<";
            else if (c == '>') op = next == '=' ? ">=" : ">";
            else if (c == '=') op = "=";
            else return;
            i += op.size();
            parseConcat();
            reduceBinary(op);
        }
    }

    void parseConcat() {
        parseAdd();
        while (eat("&")) {
            parseAdd();
            reduceBinary("&");
        }
    }

    void parseAdd() {
        parseMul();
        for (;;) {
            skip();
            if (eof() || (s[i] != '+' && s[i] != '-')) return;
            const std::size_t op = i++;
            parseMul();
            reduceBinary(s.substr(op, 1));
        }
    }

    void parseMul() {
        parsePow();
        for (;;) {
            skip();
            if (eof() || (s[i] != '*' && s[i] != '/')) return;
            const std::size_t op = i++;
            parsePow();
            reduceBinary(s.substr(op, 1));
        }
    }

    // Right-associative: the right operand is parsePow again; the left one a unary.
    void parsePow() {
        parseUnary();
        if (!eat("^")) return;
        Level level(*this);
        parsePow();
        reduceBinary("^");
    }

    void parseUnary() {
        skip();
        if (!eof() && (s[i] == '+' || s[i] == '-')) {
            const std::size_t op = i++;
            Level level(*this);
            parseUnary();
            reduceUnary(FormulaNode::Kind::Unary, s.substr(op, 1));
            return;
        }
        parsePercent();
    }

    void parsePercent() {
        parsePrimary();
        if (eat("%")) reduceUnary(FormulaNode::Kind::Percent, {});
    }

    void parsePrimary() {
        skip();
        if (eof()) fail("#VALUE!", "Unexpected end of formula");
        const char c = s[i];
        if (c == '"') return readString();
        if (c == '(') {
            ++i;
            Level level(*this);
            parseExpr();
            if (!eat(")")) fail("#VALUE!", "Missing )");
            return;  // parentheses make no node of their own
        }
        if (c == '#') return readError();
        if (isDigit(c) || c == '.') return readNumber();
        if (c == '\'' || c == '[' || isIdentStart(c) || c == '$') return readRefOrCall();
        failUnexpected("#VALUE!", currentChar());
    }

    // ---- literals ----------------------------------------------------------
    QZ_OUT_OF_LINE void readString() {
        ++i;  // opening double quote
        std::string value;
        for (;;) {
            std::size_t q = s.find('"', i);
            if (q == std::string_view::npos) fail("#VALUE!", "Unterminated string");
            value.append(s.substr(i, q - i));
            if (q + 1 < s.size() && s[q + 1] == '"') {
                value += '"';
                i = q + 2;
                continue;
            }
            i = q + 1;
            break;
        }
        auto n = node(FormulaNode::Kind::String);
        n->text = std::move(value);
        push(std::move(n));
    }

    QZ_OUT_OF_LINE void readError() {
        static constexpr std::string_view kLiterals[] = {"#DIV/0!", "#N/A",   "#NAME?",  "#NULL!",
                                                         "#NUM!",   "#REF!",  "#VALUE!", "#GETTING_DATA"};
        std::string_view best;
        for (std::string_view lit : kLiterals)
            if (lit.size() > best.size() && equalsIgnoreCase(s.substr(i, lit.size()), lit)) best = lit;
        auto n = node(FormulaNode::Kind::Error);
        if (best.empty()) {
            ++i;  // just the "#"; what follows is parsed on
            n->text = "#VALUE!";
        } else {
            i += best.size();
            n->text = best == "#GETTING_DATA" ? "#VALUE!" : std::string(best);
        }
        push(std::move(n));
    }

    // Longest match of: digits*, "."?, digits+, ([eE][+-]?digits+)?
    QZ_OUT_OF_LINE void readNumber() {
        const std::size_t start = i;
        std::size_t j = i;
        while (j < s.size() && isDigit(s[j])) ++j;
        if (j < s.size() && s[j] == '.' && j + 1 < s.size() && isDigit(s[j + 1])) {
            j += 1;
            while (j < s.size() && isDigit(s[j])) ++j;
        } else if (j == start) {
            fail("#VALUE!", "Bad number");  // a "." that starts no number
        }
        if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
            std::size_t k = j + 1;
            if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
            if (k < s.size() && isDigit(s[k])) {
                while (k < s.size() && isDigit(s[k])) ++k;
                j = k;
            }
        }
        i = j;
        auto n = node(FormulaNode::Kind::Number);
        n->number = numberFromLiteral(s.substr(start, j - start));
        push(std::move(n));
    }

    // ---- references and calls ---------------------------------------------
    // On the recursion path (calls), so no prefix objects live in this frame.
    void readRefOrCall() {
        skip();
        if (!eof() && (s[i] == '\'' || s[i] == '[')) return readPrefixedRef();
        const std::string_view ident = readIdent();
        skip();
        if (!eof() && s[i] == '(') {
            ++i;
            return readCall(ident);
        }
        readUnprefixedRef(ident);
    }

    // After "name(": the arguments and ")".
    void readCall(std::string_view ident) {
        Level level(*this);
        const std::size_t first = out.size();
        skip();
        if (eof() || s[i] != ')') {
            do parseExpr();
            while (eat(","));
        }
        if (!eat(")")) fail("#VALUE!", "Missing )");
        reduceCall(ident, first);
    }

    // A quoted or bracketed prefix, "!", then a cell or range.
    QZ_OUT_OF_LINE void readPrefixedRef() {
        Prefix prefix;
        if (s[i] == '\'') {
            ++i;
            std::string name;
            for (;;) {
                std::size_t q = s.find('\'', i);
                if (q == std::string_view::npos) {  // unclosed: the name runs to the end
                    name.append(s.substr(i));
                    i = s.size();
                    break;
                }
                name.append(s.substr(i, q - i));
                if (q + 1 < s.size() && s[q + 1] == '\'') {
                    name += '\'';
                    i = q + 2;
                    continue;
                }
                i = q + 1;
                break;
            }
            setPrefix(prefix, name);
            if (!eat("!")) fail("#REF!", "Expected ! after sheet name");
        } else {
            setPrefix(prefix, readBracketPrefix());
            if (!eat("!")) fail("#REF!", "Expected ! after workbook reference");
        }
        const std::string_view ident = readIdent();
        skip();
        if (!eof() && s[i] == '(') fail("#REF!", "#REF!");  // a function after a sheet prefix
        finishCellOrRange(prefix, ident);
    }

    // An identifier without prefix and not followed by "(": a boolean, a
    // sheet name before "!", or a cell (range).
    QZ_OUT_OF_LINE void readUnprefixedRef(std::string_view ident) {
        if (equalsIgnoreCase(ident, "TRUE") || equalsIgnoreCase(ident, "FALSE")) {
            auto n = node(FormulaNode::Kind::Boolean);
            n->boolean = equalsIgnoreCase(ident, "TRUE");
            return push(std::move(n));
        }
        if (!ident.empty() && eat("!")) {
            Prefix sheetOnly;
            sheetOnly.present = true;
            sheetOnly.sheet = std::string(ident);
            return readCellOrRange(sheetOnly);
        }
        finishCellOrRange(Prefix{}, ident);
    }

    static void setPrefix(Prefix& prefix, std::string_view text) {
        SheetPrefix sp = parseSheetPrefix(text);
        prefix.present = true;
        if (!sp.sheet.empty()) prefix.sheet = std::move(sp.sheet);  // empty: the formula's own sheet
        prefix.external = std::move(sp.external);
    }

    // At "[": up to the next "]", then a run of letters, digits, ".", "_" and spaces.
    std::string_view readBracketPrefix() {
        std::size_t close = s.find(']', i);
        if (close == std::string_view::npos) fail("#REF!", "Unclosed [ in workbook reference");
        std::size_t j = close + 1;
        while (j < s.size() && isSheetRunChar(s[j])) ++j;
        std::string_view text = s.substr(i, j - i);
        i = j;
        return text;
    }

    // After white space: empty before "$"; else a letter or "_" followed by
    // letters, digits, "." and "_" (possibly empty).
    std::string_view readIdent() {
        skip();
        if (eof() || s[i] == '$' || !isIdentStart(s[i])) return {};
        std::size_t start = i;
        ++i;
        while (i < s.size() && isIdentChar(s[i])) ++i;
        return s.substr(start, i - start);
    }

    void readCellOrRange(const Prefix& prefix) {
        std::optional<CellToken> a = readCellToken();
        if (!a) fail("#REF!", "#REF!");
        if (eat(":")) {
            std::optional<CellToken> b = readCellToken();
            if (!b) fail("#REF!", "#REF!");
            return pushRange(prefix, *a, *b);
        }
        pushRef(prefix, *a);
    }

    void finishCellOrRange(const Prefix& prefix, std::string_view ident) {
        if (ident.empty()) return readCellOrRange(prefix);
        CellToken t;
        skip();
        if (!eof() && s[i] == '$' && i + 1 < s.size() && isDigit(s[i + 1])) {
            // B$7: the identifier is the column (relative), the row absolute.
            std::size_t start = ++i;
            while (i < s.size() && isDigit(s[i])) ++i;
            t.row = rowFromDigits(s.substr(start, i - start));
            t.absRow = true;
            try {
                t.col = columnNumber(ident);
            } catch (const AddressError& e) {
                fail("#VALUE!", e.what());  // what recalculation makes of the failure
            }
        } else {
            // 1-3 letters followed by digits.
            std::size_t letters = 0;
            while (letters < ident.size() && isLetter(ident[letters])) ++letters;
            bool digitsAfter = letters < ident.size();
            for (std::size_t k = letters; k < ident.size(); ++k) digitsAfter = digitsAfter && isDigit(ident[k]);
            if (letters < 1 || letters > 3 || !digitsAfter) fail("#NAME?", ident);
            t.col = columnNumber(ident.substr(0, letters));
            t.row = rowFromDigits(ident.substr(letters));
        }
        if (eat(":")) {
            std::optional<CellToken> b = readCellToken();
            if (!b) fail("#REF!", "#REF!");
            return pushRange(prefix, t, *b);
        }
        pushRef(prefix, t);
    }

    // After white space: optional "$", 1-3 letters, optional "$", one or more
    // digits. Leaves i unchanged (after the white space) when no cell is there.
    std::optional<CellToken> readCellToken() {
        skip();
        std::size_t j = i;
        CellToken t;
        if (j < s.size() && s[j] == '$') {
            t.absCol = true;
            ++j;
        }
        std::size_t lettersStart = j;
        while (j < s.size() && j - lettersStart < 3 && isLetter(s[j])) ++j;
        if (j == lettersStart) return std::nullopt;
        std::string_view letters = s.substr(lettersStart, j - lettersStart);
        if (j < s.size() && s[j] == '$') {
            t.absRow = true;
            ++j;
        }
        std::size_t digitsStart = j;
        while (j < s.size() && isDigit(s[j])) ++j;
        if (j == digitsStart) return std::nullopt;
        t.col = columnNumber(letters);
        t.row = rowFromDigits(s.substr(digitsStart, j - digitsStart));
        i = j;
        return t;
    }
};

struct ParseCache {
    std::mutex mutex;
    std::unordered_map<std::string, NodePtr> trees;
};

ParseCache& parseCache() {
    static ParseCache* cache = new ParseCache;  // never destroyed: usable during static destruction
    return *cache;
}

}  // namespace

NodePtr parseFormula(std::string_view text) {
    if (!text.empty() && text.front() == '=') text.remove_prefix(1);
    try {
        return FormulaParser(text).parseAll();
    } catch (const AddressError& e) {
        throw FormulaError("#VALUE!", e.what());
    }
}

NodePtr parsedFormula(const Formula& formula) {
    std::shared_ptr<const Formula::Parsed> slot = formula.parsed();
    if (!slot) {
        auto fresh = std::make_shared<Formula::Parsed>();
        try {
            fresh->tree = parseFormula(formula.text());
        } catch (const FormulaError& e) {
            fresh->error = e;
        } catch (const FormulaDepthError& e) {
            fresh->error = FormulaError("#VALUE!", e.what());
            fresh->limitFailure = true;
        }
        slot = fresh;
        formula.setParsed(std::move(fresh));
    }
    if (slot->tree) return slot->tree;
    if (slot->limitFailure) throw FormulaDepthError(slot->error.message);
    throw slot->error;
}

NodePtr cachedParse(const Workbook& /*wb*/, const std::string& text) {
    ParseCache& cache = parseCache();
    {
        std::lock_guard lock(cache.mutex);
        auto it = cache.trees.find(text);
        if (it != cache.trees.end()) return it->second;
    }
    NodePtr tree = parseFormula(text);  // a failure is not remembered
    std::unordered_map<std::string, NodePtr> dropped;
    NodePtr result;
    {
        std::lock_guard lock(cache.mutex);
        if (cache.trees.size() >= kParseCacheLimit) dropped.swap(cache.trees);
        result = cache.trees.emplace(text, std::move(tree)).first->second;
    }
    return result;  // `dropped` is released outside the lock
}

std::size_t parseCacheSize() {
    ParseCache& cache = parseCache();
    std::lock_guard lock(cache.mutex);
    return cache.trees.size();
}

void clearParseCache() {
    ParseCache& cache = parseCache();
    std::unordered_map<std::string, NodePtr> dropped;
    std::lock_guard lock(cache.mutex);
    dropped.swap(cache.trees);
}

}  // namespace qz
