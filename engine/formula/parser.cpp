// The formula parser: a hand-written recursive descent that reads its
// tokens from the formula lexer as it goes, the cell's parse slot and the
// text-keyed parse cache.
#include "engine/formula/parser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "engine/formula/functions.h"
#include "engine/formula/lexer.h"
#include "engine/model/address.h"
#include "engine/model/ascii_case.h"

namespace qz {
namespace {

using ascii::equalsIgnoreCase;
using lex::isDigit;
using lex::isIdentStart;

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
    std::optional<std::string> lastSheet;  // Sheet1:Sheet3!
    std::optional<ExternalRef> external;
};

// Failures are built out of line so that the recursive parse functions keep
// small stack frames (the message strings live only in these frames).
[[noreturn, gnu::noinline, gnu::cold]] void fail(ErrorCode code, std::string_view message) {
    throw FormulaError(code, std::string(message));
}
[[noreturn, gnu::noinline, gnu::cold]] void failCode(ErrorCode code) { throw FormulaError(code); }
[[noreturn, gnu::noinline, gnu::cold]] void failUnexpected(ErrorCode code, std::string_view what) {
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
        if (!eof()) failUnexpected(ErrorCode::Name, rest());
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
        explicit Level(FormulaParser& parser) : p(parser) {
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
    void skip() { i = lex::skipBlanks(s, i); }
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
    void push(NodePtr n, int height = 1) { out.push_back(Sub{std::move(n), height}); }

    // The top operand becomes the operand of a unary node.
    QZ_OUT_OF_LINE void reduceUnary(UnaryOp op) {
        Sub& x = out.back();
        checkHeight(x.height + 1);
        x = Sub{makeUnary(op, std::move(x.node)), x.height + 1};
    }
    QZ_OUT_OF_LINE void reducePercent() {
        Sub& x = out.back();
        checkHeight(x.height + 1);
        auto n = std::make_shared<PercentNode>();
        n->args.push_back(std::move(x.node));
        x = Sub{std::move(n), x.height + 1};
    }
    // The two top operands become the operands of a binary node.
    QZ_OUT_OF_LINE void reduceBinary(BinaryOp op) {
        Sub& r = out.back();
        Sub& l = out[out.size() - 2];
        const int h = std::max(l.height, r.height) + 1;
        checkHeight(h);
        NodePtr n = makeBinary(op, std::move(l.node), std::move(r.node));
        out.pop_back();
        out.back() = Sub{std::move(n), h};
    }
    // The operands from `first` on become the arguments of a call.
    QZ_OUT_OF_LINE void reduceCall(std::string_view name, std::size_t first) {
        int h = 0;
        std::vector<NodePtr> args;
        args.reserve(out.size() - first);
        for (std::size_t k = first; k < out.size(); ++k) {
            h = std::max(h, out[k].height);
            args.push_back(std::move(out[k].node));
        }
        checkHeight(h + 1);
        out.resize(first);
        push(makeCall(name, std::move(args)), h + 1);
    }
    QZ_OUT_OF_LINE void pushRef(const Prefix& p, const CellToken& t) {
        auto n = std::make_shared<RefNode>();
        n->sheet = p.sheet;
        n->lastSheet = p.lastSheet;
        n->external = p.external;
        n->row = t.row;
        n->col = t.col;
        n->absRow = t.absRow;
        n->absCol = t.absCol;
        push(std::move(n));
    }
    QZ_OUT_OF_LINE void pushRange(const Prefix& p, const CellToken& a, const CellToken& b) {
        auto n = std::make_shared<RangeNode>();
        n->sheet = p.sheet;
        n->lastSheet = p.lastSheet;
        n->external = p.external;
        n->r1 = a.row;
        n->c1 = a.col;
        n->r2 = b.row;
        n->c2 = b.col;
        push(std::move(n));
    }

    // A word that is no cell: a defined name, looked up when evaluated.
    QZ_OUT_OF_LINE void pushName(const Prefix& p, std::string_view ident) {
        if (p.external) fail(ErrorCode::Name, ident);  // names of other workbooks are not read
        auto n = std::make_shared<NameNode>();
        n->name = std::string(ident);
        n->sheet = p.sheet;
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
            BinaryOp op;
            if (c == '<') op = next == '=' ? BinaryOp::LessEqual : next == '>' ? BinaryOp::NotEqual : BinaryOp::Less;
            else if (c == '>') op = next == '=' ? BinaryOp::GreaterEqual : BinaryOp::Greater;
            else if (c == '=') op = BinaryOp::Equal;
            else return;
            i += operatorText(op).size();
            parseConcat();
            reduceBinary(op);
        }
    }

    void parseConcat() {
        parseAdd();
        while (eat("&")) {
            parseAdd();
            reduceBinary(BinaryOp::Concat);
        }
    }

    void parseAdd() {
        parseMul();
        for (;;) {
            skip();
            if (eof() || (s[i] != '+' && s[i] != '-')) return;
            const BinaryOp op = s[i++] == '+' ? BinaryOp::Add : BinaryOp::Subtract;
            parseMul();
            reduceBinary(op);
        }
    }

    void parseMul() {
        parsePow();
        for (;;) {
            skip();
            if (eof() || (s[i] != '*' && s[i] != '/')) return;
            const BinaryOp op = s[i++] == '*' ? BinaryOp::Multiply : BinaryOp::Divide;
            parsePow();
            reduceBinary(op);
        }
    }

    // Right-associative: the right operand is parsePow again; the left one a unary.
    void parsePow() {
        parseUnary();
        if (!eat("^")) return;
        Level level(*this);
        parsePow();
        reduceBinary(BinaryOp::Power);
    }

    void parseUnary() {
        skip();
        if (!eof() && (s[i] == '+' || s[i] == '-')) {
            const UnaryOp op = s[i++] == '-' ? UnaryOp::Minus : UnaryOp::Plus;
            Level level(*this);
            parseUnary();
            reduceUnary(op);
            return;
        }
        parsePercent();
    }

    void parsePercent() {
        parsePrimary();
        while (intersectionFollows()) {
            parsePrimary();
            reduceIntersection();
        }
        if (eat("%")) reducePercent();
    }

    // Blanks after a reference, then what starts another: the intersection operator.
    bool intersectionFollows() const {
        // Reading the reference may have passed the blanks already.
        if (eof() || !(lex::isBlank(s[i]) || (i > 0 && lex::isBlank(s[i - 1]))) || !out.back().node->isReference())
            return false;
        const std::size_t j = lex::skipBlanks(s, i);
        return j < s.size() && (isIdentStart(s[j]) || s[j] == '$' || s[j] == '\'' || lex::wholeSpanAt(s, j));
    }

    // The two top operands, both references to one sheet, become the cells
    // they share: #NULL! when none, #VALUE! for anything but two references.
    QZ_OUT_OF_LINE void reduceIntersection() {
        const NodePtr r = std::move(out.back().node);
        out.pop_back();
        const NodePtr l = std::move(out.back().node);
        out.pop_back();
        auto error = [&](ErrorCode code) {
            auto n = std::make_shared<ErrorNode>();
            n->code = code;
            push(std::move(n));
        };
        if (!r->isReference()) return error(ErrorCode::Value);
        const auto& a = l->as<ReferenceNode>();
        const auto& b = r->as<ReferenceNode>();
        if (!(a.sheet == b.sheet) || !(a.external == b.external) || a.lastSheet || b.lastSheet)
            return error(ErrorCode::Value);
        const RefRect x = a.rect(), y = b.rect();
        const RefRect both{std::max(x.r1, y.r1), std::max(x.c1, y.c1), std::min(x.r2, y.r2), std::min(x.c2, y.c2)};
        if (both.r1 > both.r2 || both.c1 > both.c2) return error(ErrorCode::Null);
        Prefix p;
        p.sheet = a.sheet.opt();
        p.external = a.external.opt();
        const CellToken first{both.r1, both.c1, false, false};
        if (both.r1 == both.r2 && both.c1 == both.c2) return pushRef(p, first);
        pushRange(p, first, CellToken{both.r2, both.c2, false, false});
    }

    void parsePrimary() {
        skip();
        if (eof()) fail(ErrorCode::Value, "Unexpected end of formula");
        const char c = s[i];
        if (c == '"') return readString();
        if (c == '(') {
            ++i;
            Level level(*this);
            parseExpr();
            if (!eat(")")) fail(ErrorCode::Value, "Missing )");
            return;  // parentheses make no node of their own
        }
        if (c == '#') return readError();
        if (c == '{') return readArray();
        if (isDigit(c) && readWholeSpan(Prefix{})) return;
        if (isDigit(c) || c == '.') return readNumber();
        if (c == '\'' || c == '[' || isIdentStart(c) || c == '$') return readRefOrCall();
        failUnexpected(ErrorCode::Value, currentChar());
    }

    // ---- literals ----------------------------------------------------------
    QZ_OUT_OF_LINE void readString() {
        const lex::Quoted q = lex::quotedAt(s, i);
        if (!q.closed) fail(ErrorCode::Value, "Unterminated string");
        auto n = std::make_shared<StringNode>();
        n->value = makeText(lex::unquote(s, i, q));
        i = q.end;
        push(std::move(n));
    }

    QZ_OUT_OF_LINE void readError() {
        const lex::ErrorLiteral lit = lex::errorLiteralAt(s, i);
        i += lit.length;  // a lone "#": what follows is parsed on
        auto n = std::make_shared<ErrorNode>();
        n->code = lit.code;
        push(std::move(n));
    }

    QZ_OUT_OF_LINE void readNumber() {
        const std::size_t start = i;
        const std::optional<std::size_t> end = lex::numberEnd(s, i);
        if (!end) fail(ErrorCode::Value, "Bad number");
        i = *end;
        auto n = std::make_shared<NumberNode>();
        n->value = numberFromLiteral(s.substr(start, i - start));
        push(std::move(n));
    }

    // "{" constants separated by "," (columns) and ";" (rows) "}"; every row as long as the first.
    QZ_OUT_OF_LINE void readArray() {
        ++i;
        auto n = std::make_shared<ArrayNode>();
        long long col = 0;
        for (;;) {
            skip();
            n->values.push_back(readArrayConstant());
            ++col;
            skip();
            if (eof()) fail(ErrorCode::Value, "Missing }");
            const char c = s[i];
            if (c == ',') {
                ++i;
                continue;
            }
            if (c != ';' && c != '}') failUnexpected(ErrorCode::Value, currentChar());
            ++i;
            if (n->rows == 0) n->cols = col;
            else if (col != n->cols) fail(ErrorCode::Value, "Array rows differ in length");
            ++n->rows;
            col = 0;
            if (c == '}') break;
        }
        push(std::move(n));
    }

    // One constant of an array: a signed number, a string, a boolean or an error.
    CellValue readArrayConstant() {
        if (eof()) fail(ErrorCode::Value, "Missing }");
        const char c = s[i];
        if (c == '"') {
            const lex::Quoted q = lex::quotedAt(s, i);
            if (!q.closed) fail(ErrorCode::Value, "Unterminated string");
            std::string text = lex::unquote(s, i, q);
            i = q.end;
            return CellValue::text(std::move(text));
        }
        if (c == '#') {
            const lex::ErrorLiteral lit = lex::errorLiteralAt(s, i);
            i += lit.length;
            return CellValue::errorCode(lit.code);
        }
        if (isIdentStart(c)) {
            const std::size_t start = i;
            i = lex::identEnd(s, i + 1);
            const std::string_view word = s.substr(start, i - start);
            if (equalsIgnoreCase(word, "TRUE") || equalsIgnoreCase(word, "FALSE"))
                return CellValue::boolean(equalsIgnoreCase(word, "TRUE"));
            fail(ErrorCode::Value, "Unexpected '" + std::string(word) + "' in array");
        }
        bool negative = false;
        if (c == '-' || c == '+') {
            negative = c == '-';
            ++i;
            skip();
        }
        const std::size_t start = i;
        const std::optional<std::size_t> end = lex::numberEnd(s, i);
        if (!end) failUnexpected(ErrorCode::Value, eof() ? std::string_view("}") : currentChar());
        i = *end;
        const double v = numberFromLiteral(s.substr(start, i - start));
        return CellValue::number(negative ? -v : v);
    }

    // ---- structured references --------------------------------------------
    // At "[": a structured reference ([@Fee], [#Totals], [[Fee]], [Fee]+1)
    // rather than a workbook prefix, which a sheet name or "!" follows.
    bool tableRefAt(std::size_t p) const {
        if (p + 1 < s.size() && (s[p + 1] == '@' || s[p + 1] == '#' || s[p + 1] == '[')) return true;
        const std::size_t close = s.find(']', p + 1);
        if (close == std::string_view::npos) return false;
        return close + 1 >= s.size() || (s[close + 1] != '!' && !lex::isSheetRunChar(s[close + 1]));
    }

    // Up to the next "]" that no "'" escapes, the escapes undone.
    std::string readTablePlain() {
        std::string text;
        while (!eof() && s[i] != ']') {
            if (s[i] == '\'' && i + 1 < s.size()) ++i;
            text += s[i++];
        }
        return text;
    }

    // "[" text "]".
    std::string readTableItem() {
        ++i;
        std::string item = readTablePlain();
        if (!eat("]")) fail(ErrorCode::Ref, "Unclosed [ in table reference");
        return item;
    }

    // A special item (#All, #Data, #Headers, #Totals, #This Row) or a
    // column, the second of a "[A]:[B]" pair when `second`.
    static void applyTableItem(TableRefNode& n, std::string_view item, bool second) {
        if (item.starts_with('#')) {
            if (equalsIgnoreCase(item, "#All")) n.areas |= TableRefNode::Headers | TableRefNode::Data | TableRefNode::Totals;
            else if (equalsIgnoreCase(item, "#Data")) n.areas |= TableRefNode::Data;
            else if (equalsIgnoreCase(item, "#Headers")) n.areas |= TableRefNode::Headers;
            else if (equalsIgnoreCase(item, "#Totals")) n.areas |= TableRefNode::Totals;
            else if (equalsIgnoreCase(item, "#This Row")) n.areas |= TableRefNode::ThisRow;
            else fail(ErrorCode::Ref, item);
            return;
        }
        if (item.starts_with('@')) {
            n.areas |= TableRefNode::ThisRow;
            item.remove_prefix(1);
        }
        if (item.empty()) return;
        (second ? n.lastColumn : n.firstColumn) = std::string(item);
    }

    // Table1[...] or [...] at "[": one item, "@" and a column, or a list of
    // bracketed items separated by "," (and ":" between two columns).
    QZ_OUT_OF_LINE void readTableRef(std::string_view table) {
        auto n = std::make_shared<TableRefNode>();
        n->table = std::string(table);
        ++i;
        skip();
        if (!eof() && s[i] == '[') {
            bool second = false;
            for (;;) {
                skip();
                if (eof() || s[i] != '[') fail(ErrorCode::Ref, "Bad table reference");
                applyTableItem(*n, readTableItem(), second);
                skip();
                if (eat(",")) second = false;
                else if (eat(":")) second = true;
                else break;
            }
        } else if (!eof() && s[i] == '@') {
            ++i;
            n->areas |= TableRefNode::ThisRow;
            applyTableItem(*n, !eof() && s[i] == '[' ? readTableItem() : readTablePlain(), false);
        } else {
            applyTableItem(*n, readTablePlain(), false);
        }
        if (!eat("]")) fail(ErrorCode::Ref, "Unclosed [ in table reference");
        push(std::move(n));
    }

    // ---- references and calls ---------------------------------------------
    // On the recursion path (calls), so no prefix objects live in this frame.
    void readRefOrCall() {
        skip();
        if (!eof() && s[i] == '[' && tableRefAt(i)) return readTableRef({});
        if (!eof() && (s[i] == '\'' || s[i] == '[')) return readPrefixedRef();
        if (readWholeSpan(Prefix{})) return;
        const std::string_view ident = readIdent();
        if (!ident.empty() && !eof() && s[i] == '[') return readTableRef(ident);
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
            do {
                // An omitted argument ("IF(c,x,)") is a blank one; each function says what a blank means.
                skip();
                if (!eof() && (s[i] == ',' || s[i] == ')')) push(std::make_shared<BlankNode>());
                else parseExpr();
            } while (eat(","));
        }
        if (!eat(")")) fail(ErrorCode::Value, "Missing )");
        reduceCall(ident, first);
    }

    // A quoted or bracketed prefix, "!", then a cell or range.
    QZ_OUT_OF_LINE void readPrefixedRef() {
        Prefix prefix;
        if (s[i] == '\'') {
            const lex::Quoted q = lex::quotedAt(s, i);  // unclosed: the name runs to the end
            setPrefix(prefix, lex::unquote(s, i, q));
            i = q.end;
            if (!eat("!")) fail(ErrorCode::Ref, "Expected ! after sheet name");
        } else {
            setPrefix(prefix, readBracketPrefix());
            if (!eat("!")) fail(ErrorCode::Ref, "Expected ! after workbook reference");
        }
        skip();
        if (readWholeSpan(prefix)) return;
        const std::string_view ident = readIdent();
        skip();
        if (!eof() && s[i] == '(') failCode(ErrorCode::Ref);  // a function after a sheet prefix
        finishCellOrRange(prefix, ident);
    }

    // An identifier without prefix and not followed by "(": a boolean, a
    // sheet name before "!", or a cell (range).
    QZ_OUT_OF_LINE void readUnprefixedRef(std::string_view ident) {
        if (equalsIgnoreCase(ident, "TRUE") || equalsIgnoreCase(ident, "FALSE")) {
            return push(makeBoolean(equalsIgnoreCase(ident, "TRUE")));
        }
        if (!ident.empty() && !eof() && s[i] == ':') {
            // Sheet1:Sheet3!A1, when a sheet name and "!" follow the ":".
            const std::size_t second = i + 1;
            const std::size_t secondEnd = second < s.size() && isIdentStart(s[second]) ? lex::identEnd(s, second + 1) : second;
            if (secondEnd > second && secondEnd < s.size() && s[secondEnd] == '!') {
                Prefix span;
                span.present = true;
                span.sheet = std::string(ident);
                span.lastSheet = std::string(s.substr(second, secondEnd - second));
                i = secondEnd + 1;
                skip();
                if (readWholeSpan(span)) return;
                return finishCellOrRange(span, readIdent());
            }
        }
        if (!ident.empty() && eat("!")) {
            Prefix sheetOnly;
            sheetOnly.present = true;
            sheetOnly.sheet = std::string(ident);
            skip();
            if (readWholeSpan(sheetOnly)) return;
            return finishCellOrRange(sheetOnly, readIdent());
        }
        finishCellOrRange(Prefix{}, ident);
    }

    static void setPrefix(Prefix& prefix, std::string_view text) {
        SheetPrefix sp = parseSheetPrefix(text);
        prefix.present = true;
        // No sheet name holds ":", so one in a quoted prefix spans sheets ('Jan 1:Mar 1'!A1).
        if (const auto colon = sp.sheet.find(':'); colon != std::string::npos && !sp.external) {
            prefix.lastSheet = sp.sheet.substr(colon + 1);
            sp.sheet.resize(colon);
        }
        if (!sp.sheet.empty()) prefix.sheet = std::move(sp.sheet);  // empty: the formula's own sheet
        // Book 0 is the workbook holding the formula ([0]!Rate, [0]Sheet1!A1).
        if (sp.external && sp.external->index == 0 && sp.external->file.empty() && !sp.external->path) return;
        prefix.external = std::move(sp.external);
    }

    // At "[": up to the next "]", then a run of letters, digits, ".", "_" and spaces.
    std::string_view readBracketPrefix() {
        const std::optional<lex::BookPrefix> book = lex::bookPrefixAt(s, i);
        if (!book) fail(ErrorCode::Ref, "Unclosed [ in workbook reference");
        std::string_view text = s.substr(i, book->end - i);
        i = book->end;
        return text;
    }

    // After white space: empty before "$"; else a letter or "_" followed by
    // letters, digits, "." and "_" (possibly empty).
    std::string_view readIdent() {
        skip();
        if (eof() || s[i] == '$' || !isIdentStart(s[i])) return {};
        const std::size_t start = i;
        i = lex::identEnd(s, i + 1);
        return s.substr(start, i - start);
    }

    // A whole-column or whole-row span at i: pushed as the range it covers.
    QZ_OUT_OF_LINE bool readWholeSpan(const Prefix& prefix) {
        const std::optional<lex::WholeSpan> span = lex::wholeSpanAt(s, i);
        if (!span) return false;
        i = span->end();
        pushRange(prefix, CellToken{span->a.row, span->a.col, span->a.absRow, span->a.absCol},
                  CellToken{span->b.row, span->b.col, span->b.absRow, span->b.absCol});
        return true;
    }

    void readCellOrRange(const Prefix& prefix) {
        skip();
        if (readWholeSpan(prefix)) return;
        std::optional<CellToken> a = readCellToken();
        if (!a) failCode(ErrorCode::Ref);
        if (eat(":")) {
            std::optional<CellToken> b = readCellToken();
            if (!b) failCode(ErrorCode::Ref);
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
                fail(ErrorCode::Value, e.what());  // what recalculation makes of the failure
            }
        } else {
            // The whole identifier is one cell corner: 1-3 letters followed by digits.
            const std::size_t start = static_cast<std::size_t>(ident.data() - s.data());
            const std::optional<lex::Corner> c = lex::cornerAt(s, start);
            if (!c || c->end != start + ident.size()) return pushName(prefix, ident);
            t.col = c->col;
            t.row = c->row;
        }
        if (eat(":")) {
            std::optional<CellToken> b = readCellToken();
            if (!b) failCode(ErrorCode::Ref);
            return pushRange(prefix, t, *b);
        }
        pushRef(prefix, t);
    }

    // After white space: optional "$", 1-3 letters, optional "$", one or more
    // digits. Leaves i unchanged (after the white space) when no cell is there.
    std::optional<CellToken> readCellToken() {
        skip();
        const std::optional<lex::Corner> c = lex::cornerAt(s, i);
        if (!c) return std::nullopt;
        i = c->end;
        return CellToken{c->row, c->col, c->absRow, c->absCol};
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
        throw FormulaError(ErrorCode::Value, e.what());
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
            fresh->error = FormulaError(ErrorCode::Value, e.what());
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
