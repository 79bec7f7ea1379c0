// The formula parser, the parse slot and cache, the reference
// scanner and the formula mover. Trees are checked by shape (S-expressions)
// so these tests need no evaluator.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/edits/refscan.h"
#include "engine/formula/parser.h"
#include "engine/model/address.h"
#include "engine/model/numeric_text.h"
#include "engine/model/workbook.h"

using namespace qz;
using Kind = FormulaNode::Kind;

namespace {

// Builds the prefix printed before a cell: '{file=...,index=...,path=...} ' for an external book,
// each field only when present, then 'Sheet!' when a sheet is named. An unqualified reference gets
// an empty prefix.
std::string prefixText(const ReferenceNode& n) {
    std::string out;
    if (n.external) {
        out += "{file=" + n.external->file;
        if (n.external->index) out += ",index=" + std::to_string(*n.external->index);
        if (n.external->path) out += ",path=" + *n.external->path;
        out += "} ";
    }
    if (n.sheet) out += *n.sheet + "!";
    return out;
}

// The tree as an S-expression: numbers, "strings", TRUE/FALSE, (error #X),
// (ref [ext] Sheet!$A1), (range Sheet!A1:B2), (unary - x), (percent x),
// (binary op l r), (call NAME args...).
std::string sexpr(const FormulaNode& n) {
    // Each node kind prints as one token or one parenthesised group, recursing into children, so a
    // whole tree compares as a single string.
    switch (n.kind) {
    // numberToText gives the short forms used in the expectations, such as 1000 for 1e3 and 0.25
    // for 2.5e-1.
    case Kind::Number: return numberToText(n.as<NumberNode>().value);
    case Kind::String: return "\"" + *n.as<StringNode>().value + "\"";
    case Kind::Boolean: return n.as<BooleanNode>().value ? "TRUE" : "FALSE";
    case Kind::Error: return "(error " + std::string(errorText(n.as<ErrorNode>().code)) + ")";
    case Kind::Ref: {
        const auto& r = n.as<RefNode>();
        // Single references print their $ markers, but the range case below prints none, so
        // $A$1:B$2 and A1:B2 read alike.
        return "(ref " + prefixText(r) + (r.absCol ? "$" : "") + columnLetters(r.col) + (r.absRow ? "$" : "") +
               std::to_string(r.row) + ")";
    }
    case Kind::Range: {
        const auto& r = n.as<RangeNode>();
        return "(range " + prefixText(r) + columnLetters(r.c1) + std::to_string(r.r1) + ":" + columnLetters(r.c2) +
               std::to_string(r.r2) + ")";
    }
    case Kind::Unary: {
        const auto& u = n.as<UnaryNode>();
        return "(unary " + std::string(operatorText(u.op)) + " " + sexpr(u.operand()) + ")";
    }
    case Kind::Percent: return "(percent " + sexpr(n.as<PercentNode>().operand()) + ")";
    case Kind::Binary: {
        const auto& b = n.as<BinaryNode>();
        return "(binary " + std::string(operatorText(b.op)) + " " + sexpr(b.left()) + " " + sexpr(b.right()) + ")";
    }
    case Kind::Call: {
        const auto& c = n.as<CallNode>();
        std::string out = "(call " + c.name;
        for (std::size_t k = 0; k < c.written; ++k) out += " " + sexpr(*c.args[k]);
        return out + ")";
    }
    case Kind::Blank: return "(blank)";
    case Kind::Missing: return "(missing)";
    case Kind::Array: {
        const auto& a = n.as<ArrayNode>();
        std::string out = "(array";
        // Values are stored row by row, so row r, column c sits at r * cols + c. Rows are joined
        // by ';' and entries by ','; describe prints each entry as kind:value (number:1,
        // text:"x").
        for (long long r = 0; r < a.rows; ++r) {
            out += r ? ";" : " ";
            for (long long c = 0; c < a.cols; ++c)
                out += (c ? "," : "") + describe(a.values[static_cast<std::size_t>(r * a.cols + c)]);
        }
        return out + ")";
    }
    case Kind::Table: {
        const auto& t = n.as<TableRefNode>();
        // areas prints as its number; an empty table name leaves two spaces, as in the [@Fee]
        // rows.
        std::string out = "(table " + t.table + " " + std::to_string(t.areas);
        if (!t.firstColumn.empty()) out += " " + t.firstColumn;
        if (!t.lastColumn.empty()) out += ":" + t.lastColumn;
        return out + ")";
    }
    case Kind::Name: {
        const auto& m = n.as<NameNode>();
        return "(name " + (m.sheet ? *m.sheet + "!" : std::string()) + m.name + ")";
    }
    }
    // Reached only for a kind value outside the enumerators handled above.
    return "?";
}

// Parses and prints in one step; a parse failure propagates as an exception and fails the calling
// test.
std::string shape(std::string_view formula) { return sexpr(*parseFormula(formula)); }

// The parsed node as its record (the test checks the kind first where it matters).
template <class T>
std::shared_ptr<const T> parsedAs(std::string_view formula) {
    // static_pointer_cast does no check, so T must match the kind of the root.
    return std::static_pointer_cast<const T>(parseFormula(formula));
}

std::string repeat(std::string_view s, int n) {
    std::string out;
    // Reserves the final length, so the loop appends without reallocating.
    out.reserve(s.size() * static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) out += s;
    return out;
}

// What a parse gives: "ok", "FormulaError code|message", "depth message" or "other ...".
std::string outcome(std::string_view formula) {
    // FormulaError is caught before FormulaDepthError, so a result starting with 'depth' can only
    // come from an exception that is no FormulaError. Any other exception shows as 'other' and
    // fails every comparison.
    try {
        parseFormula(formula);
        return "ok";
    } catch (const FormulaError& e) {
        return "FormulaError " + e.code + "|" + e.message;
    } catch (const FormulaDepthError& e) {
        return std::string("depth ") + e.what();
    } catch (const std::exception& e) {
        return std::string("other ") + e.what();
    }
}

// Runs fn on a thread with a small stack: a parser that recursed without bound
// would crash here rather than pass.
void runWithStack(std::size_t bytes, const std::function<void()>& fn) {
    // The thread gets a pointer to this struct: the function to run, and any exception it threw.
    struct Job {
        const std::function<void()>* fn;
        std::exception_ptr error;
    } job{&fn, nullptr};
    pthread_attr_t attr;
    // ASSERT_ in a void helper returns from the helper on failure, so no thread is started with
    // bad attributes.
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
    pthread_t thread;
    // A captureless lambda converts to the plain function pointer that pthread_create takes. It
    // catches everything, because an exception cannot cross the thread boundary.
    auto entry = [](void* p) -> void* {
        auto* j = static_cast<Job*>(p);
        try {
            (*j->fn)();
        } catch (...) {
            j->error = std::current_exception();
        }
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, entry, &job), 0);
    // Joining first makes sure the thread has finished writing job.error before it is read here.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    // A stored exception is thrown again on the caller's thread so the test sees it.
    if (job.error) std::rethrow_exception(job.error);
}

}  // namespace

// ---- tree shapes ----------------------------------------------------------------

TEST(ParserShapes, PrecedenceAndAssociativity) {
    struct Case { const char* formula; const char* tree; };
    // ^ groups right (2^3^2 is 2^(3^2)), yet binds below prefix minus (-2^2 squares -2). % binds
    // tighter than both prefix minus and ^ (-50% negates 50%). Then * binds over +, + over &, and
    // & over comparisons. The other binary operators, comparisons included, group from the left
    // (1<2<3). Parentheses leave no node, and spaces, tabs and line breaks between tokens are
    // ignored.
    const Case cases[] = {
        {"=2^3^2", "(binary ^ 2 (binary ^ 3 2))"},
        {"=-2^2", "(binary ^ (unary - 2) 2)"},
        {"=2^-1", "(binary ^ 2 (unary - 1))"},
        {"=-50%", "(unary - (percent 50))"},
        {"=1+2*3", "(binary + 1 (binary * 2 3))"},
        {"=1&2+3", "(binary & 1 (binary + 2 3))"},
        {"=1<2=TRUE", "(binary = (binary < 1 2) TRUE)"},
        {"=1<2<3", "(binary < (binary < 1 2) 3)"},
        {"=--5", "(unary - (unary - 5))"},
        {"=+-+5", "(unary + (unary - (unary + 5)))"},
        {"=1-2-3", "(binary - (binary - 1 2) 3)"},
        {"=8/4/2", "(binary / (binary / 8 4) 2)"},
        {"=2*3^2", "(binary * 2 (binary ^ 3 2))"},
        {"=(1+2)*3", "(binary * (binary + 1 2) 3)"},
        {"=((((7))))", "7"},
        {"=\"a\"&\"b\"&\"c\"", "(binary & (binary & \"a\" \"b\") \"c\")"},
        {"=1+2&3+4", "(binary & (binary + 1 2) (binary + 3 4))"},
        {"=1&2=3&4", "(binary = (binary & 1 2) (binary & 3 4))"},
        {"=1<=2", "(binary <= 1 2)"},
        {"=1>=2", "(binary >= 1 2)"},
        {"=1<>2", "(binary <> 1 2)"},
        {"=1>2", "(binary > 1 2)"},
        {"=1=2", "(binary = 1 2)"},
        {"=50%", "(percent 50)"},
        {"=50 %", "(percent 50)"},
        {"=A1%*2", "(binary * (percent (ref A1)) 2)"},
        {"=2^50%", "(binary ^ 2 (percent 50))"},
        {"=-A1^-B1", "(binary ^ (unary - (ref A1)) (unary - (ref B1)))"},
        {"= 1 \t+\r\n 2 ", "(binary + 1 2)"},
        {"1+1", "(binary + 1 1)"},  // the leading "=" is optional
    };
    for (const Case& c : cases) EXPECT_EQ(shape(c.formula), c.tree) << c.formula;
}

// Whole columns and rows read as the rectangle they cover; words that are no
// cell, boolean or function are names, looked up when evaluated.
TEST(ParserShapes, WholeLinesAndNames) {
    struct Case { const char* formula; const char* tree; };
    // Whole columns span rows 1 to 1048576, and whole rows span columns A to XFD. A space between
    // references intersects them at parse time: overlap gives the shared range (A1:C3 B2:D4 gives
    // B2:C3) or a single cell (A:A 2:2 gives A2), and no overlap gives #NULL!. A sheet range such
    // as Jan:Mar!B2 keeps only the first sheet. Table areas add up as bits, so #All is 1+2+4 = 7
    // and #Headers with #Data is 3; no area written gives 0.
    const Case cases[] = {
        {"=SUM(A:A)", "(call SUM (range A1:A1048576))"},
        {"=$B:$D", "(range B1:D1048576)"},
        {"=VLOOKUP(1,IR:IS,2,FALSE)", "(call VLOOKUP 1 (range IR1:IS1048576) 2 FALSE)"},
        {"=SUM(1:2)", "(call SUM (range A1:XFD2))"},
        {"=$3:$5", "(range A3:XFD5)"},
        {"=Sheet2!3:5", "(range Sheet2!A3:XFD5)"},
        {"='My Data'!C:C", "(range My Data!C1:C1048576)"},
        {"=XFD:XFD", "(range XFD1:XFD1048576)"},
        {"=foo", "(name foo)"},
        {"=Rate*2", "(binary * (name Rate) 2)"},
        {"='S'!foo", "(name S!foo)"},
        {"=Data!Fees", "(name Data!Fees)"},
        {"=Sheet1!A", "(name Sheet1!A)"},
        {"={1,2;-3,\"x\"}", "(array number:1,number:2;number:-3,text:\"x\")"},
        {"={TRUE,#N/A}", "(array boolean:TRUE,error:#N/A)"},
        {"=SUM(A1:C3 B2:D4)", "(call SUM (range B2:C3))"},
        {"=A:A 2:2", "(ref A2)"},
        {"=A1:A2 C1:C2", "(error #NULL!)"},
        {"=A1 B1  ", "(error #NULL!)"},
        {"=A1:B2  B2", "(ref B2)"},
        {"=SUM(Jan:Mar!B2)", "(call SUM (ref Jan!B2))"},
        {"=[0]!Rate", "(name Rate)"},  // book 0: this workbook
        // structured references: table, areas (1 headers, 2 data, 4 totals, 8 this row), columns
        {"=SUM(Table1[Fee])", "(call SUM (table Table1 0 Fee))"},
        {"=Table1[[#This Row],[Fee]]", "(table Table1 8 Fee)"},
        {"=[@Fee]*2", "(binary * (table  8 Fee) 2)"},
        {"=[@[Fee paid]]", "(table  8 Fee paid)"},
        {"=Table1[#All]", "(table Table1 7)"},
        {"=Table1[[#Headers],[#Data],[A]:[B]]", "(table Table1 3 A:B)"},
        {"=Table1[#Totals]", "(table Table1 4)"},
        {"=Table1[]", "(table Table1 0)"},
        {"=T[Rate'[%']]", "(table T 0 Rate[%])"},
        {"=[0]Data!B2", "(ref Data!B2)"},
        {"=_x", "(name _x)"},
        {"=ABCD1", "(name ABCD1)"},
        {"=A1.5", "(name A1.5)"},
    };
    for (const Case& c : cases) EXPECT_EQ(shape(c.formula), c.tree) << c.formula;
}

TEST(ParserShapes, Literals) {
    struct Case { const char* formula; const char* tree; };
    // A doubled quote inside a string is one quote character. Error literals match in any case,
    // with #GETTING_DATA read as #VALUE!. Numbers accept a leading point, exponents and leading
    // zeros.
    const Case cases[] = {
        {"=\"say \"\"hi\"\"\"", "\"say \"hi\"\""},
        {"=\"\"", "\"\""},
        {"=\"\"\"\"", "\"\"\""},
        {"=\"a,b)(\"", "\"a,b)(\""},
        {"=\"héllo ✓\"", "\"héllo ✓\""},
        {"=TRUE", "TRUE"},
        {"=false", "FALSE"},
        {"=tRuE", "TRUE"},
        {"=#N/A", "(error #N/A)"},
        {"=#n/a", "(error #N/A)"},
        {"=#div/0!", "(error #DIV/0!)"},
        {"=#NAME?", "(error #NAME?)"},
        {"=#NULL!", "(error #NULL!)"},
        {"=#NUM!", "(error #NUM!)"},
        {"=#REF!", "(error #REF!)"},
        {"=#VALUE!", "(error #VALUE!)"},
        {"=#GETTING_DATA", "(error #VALUE!)"},
        {"=#getting_data", "(error #VALUE!)"},
        {"=IF(#REF!,1)", "(call IF (error #REF!) 1)"},
        {"=.5", "0.5"},
        {"=1e3", "1000"},
        {"=1E+3", "1000"},
        {"=2.5e-1", "0.25"},
        {"=007", "7"},
        {"=0.125", "0.125"},
    };
    for (const Case& c : cases) EXPECT_EQ(shape(c.formula), c.tree) << c.formula;
    // Numbers too large or too small for a double become infinity or zero rather than a parse
    // error.
    EXPECT_EQ(parsedAs<NumberNode>("=1e999")->value, std::numeric_limits<double>::infinity());
    EXPECT_EQ(parsedAs<NumberNode>("=1e-999")->value, 0.0);
    // A 1 after 400 zeros past the point underflows to zero.
    EXPECT_EQ(parsedAs<NumberNode>("=0." + std::string(400, '0') + "1")->value, 0.0);
    // A 1 followed by 400 zeros overflows to infinity.
    EXPECT_EQ(parsedAs<NumberNode>("=1" + std::string(400, '0'))->value, std::numeric_limits<double>::infinity());
    // A 30-digit integer becomes the nearest double, the same one the C++ literal gives.
    EXPECT_EQ(parsedAs<NumberNode>("=123456789012345678901234567890")->value, 123456789012345678901234567890.0);
}

TEST(ParserShapes, CallsAndWhiteSpace) {
    struct Case { const char* formula; const char* tree; };
    // Function names are upper-cased, prefixed ones like _XLFN.CONCAT included. Spaces may come
    // between the name and its parenthesis and around arguments. Empty or blank parentheses give
    // no arguments, and TRUE() is a call rather than the boolean.
    const Case cases[] = {
        {"=SUM (A1:B2)", "(call SUM (range A1:B2))"},
        {"= sum( a1 , b2 )", "(call SUM (ref A1) (ref B2))"},
        {"=foo()", "(call FOO)"},
        {"=NOW( )", "(call NOW)"},
        {"=_xlfn.CONCAT(1,2)", "(call _XLFN.CONCAT 1 2)"},
        {"=TRUE()", "(call TRUE)"},
        {"=IF(A1>0,\"pos\",IF(A1<0,\"neg\",0))",
         "(call IF (binary > (ref A1) 0) \"pos\" (call IF (binary < (ref A1) 0) \"neg\" 0))"},
        {"=SUM(1,(2),-3%)", "(call SUM 1 2 (unary - (percent 3)))"},
        {"=\nSUM(\tA1\r\n)", "(call SUM (ref A1))"},
    };
    for (const Case& c : cases) EXPECT_EQ(shape(c.formula), c.tree) << c.formula;
}

TEST(ParserShapes, References) {
    struct Case { const char* formula; const char* tree; };
    // Column letters are read in any case and printed upper-case. A space may sit between the
    // column and a $row (B $7) or around ':' and '!'. Quoted sheet names undo doubled apostrophes.
    // External prefixes take three forms: [n] sets the index with an empty file, [Book]Sheet sets
    // the file, and a quoted folder with a [Book] part sets the file and a path joining folder and
    // book.
    const Case cases[] = {
        {"=A1", "(ref A1)"},
        {"=a1", "(ref A1)"},
        {"=$A$1", "(ref $A$1)"},
        {"=A$1", "(ref A$1)"},
        {"=$A1", "(ref $A1)"},
        {"=B $7", "(ref B$7)"},
        {"=xfd1048576", "(ref XFD1048576)"},
        {"=ABCD$1", "(ref ABCD$1)"},  // B$7 form: any letters go through columnNumber
        {"=A0", "(ref A0)"},
        {"=A1:B2", "(range A1:B2)"},
        {"=B2:A1", "(range B2:A1)"},  // corners as written
        {"=$A$1:B$2", "(range A1:B2)"},
        {"=A1 : B2", "(range A1:B2)"},
        {"=A$1:$B2", "(range A1:B2)"},
        {"=Sheet1!A1", "(ref Sheet1!A1)"},
        {"=Sheet1 ! $B$2", "(ref Sheet1!$B$2)"},
        {"=Sheet1!A1:B2", "(range Sheet1!A1:B2)"},
        {"=my_data.2024!C3", "(ref my_data.2024!C3)"},
        {"='Q1 data'!B2", "(ref Q1 data!B2)"},
        {"='It''s'!A1", "(ref It's!A1)"},
        {"='Données'!A1:B2", "(range Données!A1:B2)"},
        {"='Q1 data' ! B2", "(ref Q1 data!B2)"},
        {"=''!A1", "(ref A1)"},  // empty name: the formula's own sheet
        {"='Q1'!B$7", "(ref Q1!B$7)"},
        {"='Q1'!A1:B2", "(range Q1!A1:B2)"},
        {"=[1]Rates!C3", "(ref {file=,index=1} Rates!C3)"},
        {"='/tmp/[Book.xlsx]Data'!A1", "(ref {file=Book.xlsx,path=/tmp/Book.xlsx} Data!A1)"},
        {"=[Book.xlsx]Data!A1", "(ref {file=Book.xlsx} Data!A1)"},
        {"=[Book.xlsx]My Data!A1:B2", "(range {file=Book.xlsx} My Data!A1:B2)"},
        {"=[1]!A1", "(ref {file=,index=1} A1)"},
        {"='[2]Rates'!$C$3", "(ref {file=,index=2} Rates!$C$3)"},
        {"=SUM(Sheet2!A1:B3,'My Sheet'!C4)", "(call SUM (range Sheet2!A1:B3) (ref My Sheet!C4))"},
        {"=A1+Sheet2!B2*$C$3", "(binary + (ref A1) (binary * (ref Sheet2!B2) (ref $C$3)))"},
    };
    for (const Case& c : cases) EXPECT_EQ(shape(c.formula), c.tree) << c.formula;
}

TEST(ParserShapes, ReferenceFields) {
    // Rows and columns are 1-based, so A$1 is row 1, column 1; the $ sets absRow and leaves absCol
    // clear.
    auto r = parsedAs<RefNode>("=A$1");
    EXPECT_EQ(r->kind, Kind::Ref);
    EXPECT_EQ(r->row, 1);
    EXPECT_EQ(r->col, 1);
    EXPECT_TRUE(r->absRow);
    EXPECT_FALSE(r->absCol);
    // No sheet or book prefix leaves both optionals empty.
    EXPECT_FALSE(r->sheet.has_value());
    EXPECT_FALSE(r->external.has_value());

    r = parsedAs<RefNode>("=$A1");
    EXPECT_FALSE(r->absRow);
    EXPECT_TRUE(r->absCol);

    r = parsedAs<RefNode>("=[1]Rates!C3");
    ASSERT_TRUE(r->external.has_value());
    // An index-only book has an empty file and no path.
    EXPECT_EQ(r->external->file, "");
    EXPECT_EQ(r->external->index, 1);
    EXPECT_FALSE(r->external->path.has_value());
    EXPECT_EQ(r->sheet, "Rates");

    r = parsedAs<RefNode>("='/tmp/[Book.xlsx]Data'!A1");
    ASSERT_TRUE(r->external.has_value());
    EXPECT_EQ(r->external->file, "Book.xlsx");
    EXPECT_EQ(r->external->path, "/tmp/Book.xlsx");
    EXPECT_FALSE(r->external->index.has_value());
    EXPECT_EQ(r->sheet, "Data");

    // Range corners keep the order written: B2:A10 stores c1 = 2 and c2 = 1, not a normalised
    // rectangle.
    auto g = parsedAs<RangeNode>("=B2:A10");
    EXPECT_EQ(g->kind, Kind::Range);
    EXPECT_EQ(g->r1, 2);
    EXPECT_EQ(g->c1, 2);
    EXPECT_EQ(g->r2, 10);
    EXPECT_EQ(g->c2, 1);
}

TEST(ParserShapes, RowsOfAnyLength) {
    // Row digits are read in full: zero and leading zeros give plain values (A00012 is row 12),
    // and rows up to 2^53 - 1 are exact.
    EXPECT_EQ(parsedAs<RefNode>("=A0")->row, 0);
    EXPECT_EQ(parsedAs<RefNode>("=A00012")->row, 12);
    EXPECT_EQ(parsedAs<RefNode>("=A9007199254740991")->row, 9007199254740991LL);  // 2^53 - 1
    // These longer rows clamp to kSaturatedRow rather than failing, however many digits they have,
    // in single references and range ends alike.
    EXPECT_EQ(parsedAs<RefNode>("=A123456789012345678901234567890")->row, kSaturatedRow);
    EXPECT_EQ(parsedAs<RefNode>("=B$99999999999999999999999")->row, kSaturatedRow);
    auto r = parsedAs<RangeNode>("=A1:B" + std::string(50, '9'));
    EXPECT_EQ(r->r2, kSaturatedRow);
    EXPECT_EQ(parsedAs<RefNode>("=$A$" + std::string(1000, '7'))->row, kSaturatedRow);
}

// ---- the message table --------------------------------------------------------------

TEST(ParserErrors, MessageTable) {
    struct Case { const char* formula; const char* code; const char* message; };
    // Each row names the code and the message expected. Leftover input gives #NAME?, a missing or
    // unfit primary gives #VALUE!, and prefix problems or a missing cell after ':' or '!' give
    // #REF!. For example, =1.2.3 reads the number 1.2 and reports '.3', and =50%% takes one % and
    // reports the other. =1;2 leaves ';2' over, while inside SUM(1;2) the same character gives
    // Missing ). The last rows use the B$7 form, where a columnNumber failure becomes #VALUE!
    // naming the word.
    const Case cases[] = {
        // trailing input after a complete expression: the whole unparsed rest
        {"=1 2", "#NAME?", "Unexpected '2'"},
        {"=1.", "#NAME?", "Unexpected '.'"},
        {"=1.2.3", "#NAME?", "Unexpected '.3'"},
        {"=1e", "#NAME?", "Unexpected 'e'"},
        {"=1e+", "#NAME?", "Unexpected 'e+'"},
        {"=#FOO", "#NAME?", "Unexpected 'FOO'"},
        {"=#N/A B", "#NAME?", "Unexpected 'B'"},
        {"=50%%", "#NAME?", "Unexpected '%'"},
        {"=(1))", "#NAME?", "Unexpected ')'"},
        {"=A1 1  ", "#NAME?", "Unexpected '1  '"},
        {"=TRUE!A1", "#NAME?", "Unexpected '!A1'"},
        {"=A1:B2C", "#NAME?", "Unexpected 'C'"},
        {"=1;2", "#NAME?", "Unexpected ';2'"},
        {"=$A$1$", "#NAME?", "Unexpected '$'"},
        // past the last column or before the first row: no whole span
        {"=XFE:XFE", "#NAME?", "Unexpected ':XFE'"},
        {"=0:2", "#NAME?", "Unexpected ':2'"},
        {"=Sheet 1!A1", "#NAME?", "Unexpected '1!A1'"},
        {"=[1]S!TRUE", "#NAME?", "TRUE"},
        // a primary expected at the end
        {"=", "#VALUE!", "Unexpected end of formula"},
        {"", "#VALUE!", "Unexpected end of formula"},
        {"=   ", "#VALUE!", "Unexpected end of formula"},
        {"=1+", "#VALUE!", "Unexpected end of formula"},
        {"=-", "#VALUE!", "Unexpected end of formula"},
        {"=SUM(", "#VALUE!", "Unexpected end of formula"},
        {"=SUM(1,", "#VALUE!", "Unexpected end of formula"},
        {"=(", "#VALUE!", "Unexpected end of formula"},
        {"=2^", "#VALUE!", "Unexpected end of formula"},
        // a character that cannot start a primary
        {"=)", "#VALUE!", "Unexpected ')'"},
        {"=SUM(1+,2)", "#VALUE!", "Unexpected ','"},
        {"=SUM(1,2*)", "#VALUE!", "Unexpected ')'"},
        {"=1+*2", "#VALUE!", "Unexpected '*'"},
        {"==1", "#VALUE!", "Unexpected '='"},
        {"=1<>>2", "#VALUE!", "Unexpected '>'"},
        {"=1 < > 2", "#VALUE!", "Unexpected '>'"},
        {"=%", "#VALUE!", "Unexpected '%'"},
        {"=é", "#VALUE!", "Unexpected 'é'"},  // one character, not one byte
        {"=1+✓2", "#VALUE!", "Unexpected '✓'"},
        {"=!A1", "#VALUE!", "Unexpected '!'"},
        // parenthesis or argument list not closed
        {"=(1", "#VALUE!", "Missing )"},
        {"=(1 2)", "#VALUE!", "Missing )"},
        {"=SUM(1", "#VALUE!", "Missing )"},
        {"=SUM(1;2)", "#VALUE!", "Missing )"},
        {"=SUM(A1 1)", "#VALUE!", "Missing )"},
        // string literal not closed
        {"=\"abc", "#VALUE!", "Unterminated string"},
        {"=\"abc\"\"", "#VALUE!", "Unterminated string"},
        {"=SUM(\"a)", "#VALUE!", "Unterminated string"},
        // a "." that starts no number
        {"=.", "#VALUE!", "Bad number"},
        {"=.e5", "#VALUE!", "Bad number"},
        {"=1+.", "#VALUE!", "Bad number"},
        // quoted sheet name without "!"
        {"='Q1 data'B2", "#REF!", "Expected ! after sheet name"},
        {"='Q1 data'", "#REF!", "Expected ! after sheet name"},
        {"='unclosed!A1", "#REF!", "Expected ! after sheet name"},
        // bracket prefix without "!"
        {"=[Book.xlsx]Data A1", "#REF!", "Expected ! after workbook reference"},
        {"=[1]Rates", "#REF!", "Expected ! after workbook reference"},
        {"=[1]Rates-1", "#REF!", "Expected ! after workbook reference"},
        // "[" without "]"
        {"=[Book.xlsx", "#REF!", "Unclosed [ in workbook reference"},
        {"=[1Rates!A1", "#REF!", "Unclosed [ in workbook reference"},
        // no cell where one must be, or a call after a sheet prefix
        {"=Sheet1!", "#REF!", "#REF!"},
        {"=A1:", "#REF!", "#REF!"},
        {"=A1:A", "#REF!", "#REF!"},
        {"=A1:1", "#REF!", "#REF!"},
        {"=B$7:", "#REF!", "#REF!"},
        {"=Sheet1!A1:Sheet1!B2", "#REF!", "#REF!"},
        {"='S'!", "#REF!", "#REF!"},
        {"='S'!1", "#REF!", "#REF!"},
        {"='S'!$", "#REF!", "#REF!"},
        {"=[1]S!", "#REF!", "#REF!"},
        {"='S'!A1:", "#REF!", "#REF!"},
        {"='Q1 data'!SUM(A1)", "#REF!", "#REF!"},
        {"=[1]S!SUM(1)", "#REF!", "#REF!"},
        {"='S'!(1)", "#REF!", "#REF!"},
        {"=$", "#REF!", "#REF!"},
        {"=$1", "#REF!", "#REF!"},
        {"=$A", "#REF!", "#REF!"},
        // columnNumber's failure in the B$7 form, as recalculation stores it
        {"=A1$2", "#VALUE!", "Bad column A1"},
        {"=foo_bar$3", "#VALUE!", "Bad column foo_bar"},
        {"='S'!x.y $4", "#VALUE!", "Bad column x.y"},
    };
    for (const Case& c : cases) {
        // outcome folds the code and message into one string, so a single comparison checks both.
        EXPECT_EQ(outcome(c.formula), std::string("FormulaError ") + c.code + "|" + c.message) << c.formula;
    }
}

TEST(ParserErrors, ThrownTypeIsFormulaError) {
    // Never an AddressError or anything else: the same value the recalculation stores.
    try {
        parseFormula("=A1$2");
        FAIL();
    } catch (const FormulaError& e) {
        EXPECT_EQ(e.code, "#VALUE!");
        EXPECT_EQ(e.message, "Bad column A1");
    }
    // A #NAME? leftover is thrown the same way, with code and message kept apart.
    try {
        parseFormula("=#FOO");
        FAIL();
    } catch (const FormulaError& e) {
        EXPECT_EQ(e.code, "#NAME?");
        EXPECT_EQ(e.message, "Unexpected 'FOO'");
    }
}

TEST(ParserErrors, EdgeCases) {
    EXPECT_EQ(outcome("=A1:A"), "FormulaError #REF!|#REF!");
    EXPECT_EQ(outcome("=SUM(A:A)"), "ok");  // whole columns and rows
    EXPECT_EQ(outcome("=SUM(1:2)"), "ok");
    // Empty argument positions are accepted anywhere in the list, at its start and end included.
    EXPECT_EQ(outcome("=IF(A1,,2)"), "ok");  // omitted arguments are blank ones
    EXPECT_EQ(outcome("=SUM(,1,)"), "ok");
    EXPECT_EQ(outcome("=foo"), "ok");  // a name, looked up when evaluated
    EXPECT_EQ(outcome("=foo()"), "ok");
    EXPECT_EQ(outcome("=#FOO"), "FormulaError #NAME?|Unexpected 'FOO'");
    EXPECT_EQ(outcome("='Q1 data'!SUM(A1)"), "FormulaError #REF!|#REF!");
    EXPECT_EQ(outcome("=1."), "FormulaError #NAME?|Unexpected '.'");
    EXPECT_EQ(outcome("=Sheet1!A1:Sheet1!B2"), "FormulaError #REF!|#REF!");
}

// ---- depth limits ---------------------------------------------------------------

TEST(ParserDepth, NestingAtTheLimitParses) {
    // The limit is inclusive: exactly kMaxFormulaNesting parentheses, prefix minuses, ^ levels or
    // nested calls parse. Each -( pair counts twice, so n / 2 pairs reach the limit.
    const int n = kMaxFormulaNesting;
    EXPECT_EQ(outcome("=" + repeat("(", n) + "1" + repeat(")", n)), "ok");
    EXPECT_EQ(outcome("=" + repeat("-", n) + "1"), "ok");
    EXPECT_EQ(outcome("=2" + repeat("^2", n)), "ok");
    EXPECT_EQ(outcome("=" + repeat("SUM(", n) + "1" + repeat(")", n)), "ok");
    EXPECT_EQ(outcome("=" + repeat("-(", n / 2) + "1" + repeat(")", n / 2)), "ok");
    // All n parentheses vanish from the tree, leaving the bare number.
    EXPECT_EQ(shape("=" + repeat("(", n) + "1" + repeat(")", n)), "1");
}

TEST(ParserDepth, NestingPastTheLimitFailsWithDepthError) {
    // One level past the limit fails with FormulaDepthError carrying kFormulaDepthMessage, never
    // with a FormulaError.
    const int n = kMaxFormulaNesting + 1;
    const std::string depth = std::string("depth ") + kFormulaDepthMessage;
    EXPECT_EQ(outcome("=" + repeat("(", n) + "1" + repeat(")", n)), depth);
    EXPECT_EQ(outcome("=" + repeat("-", n) + "1"), depth);
    EXPECT_EQ(outcome("=2" + repeat("^2", n)), depth);
    EXPECT_EQ(outcome("=" + repeat("SUM(", n) + "1" + repeat(")", n)), depth);
    // n / 2 + 1 pairs make at least kMaxFormulaNesting + 2 levels, whatever the parity of n.
    EXPECT_EQ(outcome("=" + repeat("-(", n / 2 + 1) + "1" + repeat(")", n / 2 + 1)), depth);
    // Nesting inside an operand counts the same way: here the IF chain sits on the right of a +.
    EXPECT_EQ(outcome("=1+" + repeat("IF(1,", n) + "2" + repeat(")", n)), depth);
}

TEST(ParserDepth, ChainsBoundTheTreeDepth) {
    // A chain of k operators is k + 1 levels deep.
    const int k = kMaxFormulaTreeDepth - 1;
    const std::string depth = std::string("depth ") + kFormulaDepthMessage;
    // With k = kMaxFormulaTreeDepth - 1 operators the tree is exactly kMaxFormulaTreeDepth deep
    // and parses; one more operator fails.
    EXPECT_EQ(outcome("=1" + repeat("+1", k)), "ok");
    EXPECT_EQ(outcome("=1" + repeat("+1", k + 1)), depth);
    // Comparison and & chains are bounded the same way.
    EXPECT_EQ(outcome("=1" + repeat("<1", k + 1)), depth);
    EXPECT_EQ(outcome("=\"a\"" + repeat("&\"a\"", k + 1)), depth);
    // Each *2/3 adds two operators, so k repetitions make 2k, far past the limit.
    EXPECT_EQ(outcome("=1" + repeat("*2/3", k)), depth);
    // Several hundred terms, as in long hand-written sums, are fine.
    std::string sum = "=A1";
    // 499 additions make a tree 500 deep, so this check also needs kMaxFormulaTreeDepth to be at
    // least 500.
    for (int r = 2; r <= 500; ++r) sum += "+A" + std::to_string(r);
    EXPECT_EQ(outcome(sum), "ok");
    // Arguments are siblings, not levels.
    EXPECT_EQ(outcome("=SUM(1" + repeat(",1", 100000) + ")"), "ok");
}

TEST(ParserDepth, HugeInputsNeverExhaustTheStack) {
    const std::string depth = std::string("depth ") + kFormulaDepthMessage;
    // Every input is far past a limit and must stop with the depth error instead of recursing. The
    // unclosed ones show the depth failure is reported rather than an end-of-formula error.
    std::vector<std::string> inputs = {
        "=" + repeat("(", 100000),
        "=" + repeat("(", 100000) + "1" + repeat(")", 100000),
        "=" + repeat("-", 100000) + "1",
        "=" + repeat("+-", 50000),
        "=2" + repeat("^2", 100000),
        "=" + repeat("SUM(", 100000),
        "=" + repeat("-(", 100000),
        "=1" + repeat("+1", 100000),
        "=1" + repeat("=1", 100000),
        "=1" + repeat("%", 100000),
    };
    // 512 KB (an optimised build needs about 100 KB for the deepest accepted
    // nesting): far below the 8 MB of a main thread, and macOS's secondary
    // threads have 512 KB. Unoptimised or sanitized builds use larger frames.
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__)
    const std::size_t stack = 512 * 1024;
#else
    const std::size_t stack = 4 * 1024 * 1024;
#endif
    runWithStack(stack, [&] {
        for (const std::string& in : inputs) {
            std::string got = outcome(in);
            // A run of % is no nesting: one % is taken as postfix and the other 99999 are trailing
            // input, as with 50%%.
            if (in == "=1" + repeat("%", 100000)) {
                EXPECT_EQ(got, "FormulaError #NAME?|Unexpected '" + repeat("%", 99999) + "'");
            } else {
                EXPECT_EQ(got, depth) << in.substr(0, 20);
            }
        }
        // Deepest accepted trees are built and destroyed within the same stack.
        const int n = kMaxFormulaNesting;
        EXPECT_EQ(outcome("=" + repeat("-(", n / 2) + "1" + repeat(")", n / 2)), "ok");
        EXPECT_EQ(outcome("=" + repeat("SUM(", n) + "1" + repeat(")", n)), "ok");
        EXPECT_EQ(outcome("=1" + repeat("+1", kMaxFormulaTreeDepth - 1)), "ok");
    });
}

TEST(ParserDepth, LimitFailureIsRememberedInTheSlot) {
    // A depth failure through parsedFormula is stored in the formula's slot and thrown again on
    // the second call, still as FormulaDepthError.
    Formula f(repeat("(", 1000) + "1" + repeat(")", 1000));
    for (int k = 0; k < 2; ++k) {
        try {
            parsedFormula(f);
            FAIL();
        } catch (const FormulaDepthError& e) {
            EXPECT_STREQ(e.what(), kFormulaDepthMessage);
        } catch (const FormulaError&) {
            FAIL() << "a depth failure is not a FormulaError";
        }
        // The slot then holds no tree, has limitFailure set, and keeps the depth message in its
        // error.
        auto slot = f.parsed();
        ASSERT_TRUE(slot);
        EXPECT_FALSE(slot->tree);
        EXPECT_TRUE(slot->limitFailure);
        EXPECT_EQ(slot->error.message, kFormulaDepthMessage);
    }
}

// ---- parse slot and cache -----------------------------------------------------------

TEST(ParserSlot, FillsOnceAndShares) {
    // parsed() stays empty until parsedFormula fills it; later calls return the same tree pointer
    // without parsing again.
    auto f = FormulaPtr::make("SUM(A1:B2)*2");
    EXPECT_FALSE(f->parsed());
    NodePtr a = parsedFormula(*f);
    ASSERT_TRUE(f->parsed());
    EXPECT_EQ(f->parsed()->tree, a);
    EXPECT_FALSE(f->parsed()->limitFailure);
    EXPECT_EQ(parsedFormula(*f), a);  // same shared tree, no second parse
    EXPECT_EQ(sexpr(*a), "(binary * (call SUM (range A1:B2)) 2)");

    // Copies of a cell share the Formula and so the tree.
    Workbook wb = newWorkbook();
    // ensure gives a writable cell at (1, 1), which find reads back in the clone below.
    Cell& cell = wb.mutSheet(0).cells.ensure(1, 1);
    cell.formula = f;
    Workbook copy = cloneWorkbook(wb);
    // The tree reached through the clone equals a, so nothing was parsed again.
    EXPECT_EQ(parsedFormula(*copy.sheet(0).cells.find(1, 1)->formula.get()), a);
}

TEST(ParserSlot, FailureIsRememberedAndRethrown) {
    // A failed parse is stored too: each of three calls throws the same code and message from the
    // slot.
    Formula f("SUM(1+,2)");
    for (int k = 0; k < 3; ++k) {
        try {
            parsedFormula(f);
            FAIL();
        } catch (const FormulaError& e) {
            EXPECT_EQ(e.code, "#VALUE!");
            EXPECT_EQ(e.message, "Unexpected ','");
        }
    }
    auto slot = f.parsed();
    ASSERT_TRUE(slot);
    EXPECT_FALSE(slot->tree);
    // A syntax failure leaves limitFailure clear, which is how the slot tells it apart from a
    // depth failure.
    EXPECT_FALSE(slot->limitFailure);
    EXPECT_EQ(slot->error.code, "#VALUE!");
    EXPECT_EQ(slot->error.message, "Unexpected ','");

    Formula bad("A1$2");
    // The columnNumber failure of the B$7 form is stored in the slot the same way.
    EXPECT_THROW(parsedFormula(bad), FormulaError);
    EXPECT_EQ(bad.parsed()->error.message, "Bad column A1");
}

TEST(ParserCache, SharedByTextAcrossCopies) {
    // The cache is process-wide, so it is cleared first to keep the size count below independent
    // of earlier tests.
    clearParseCache();
    Workbook wb = newWorkbook();
    Workbook copy = cloneWorkbook(wb);
    NodePtr a = cachedParse(wb, "A1+1");
    EXPECT_EQ(cachedParse(wb, "A1+1"), a);
    // The clone gets the same tree as the source workbook for the same text.
    EXPECT_EQ(cachedParse(copy, "A1+1"), a);
    EXPECT_EQ(sexpr(*a), "(binary + (ref A1) 1)");
    EXPECT_NE(cachedParse(wb, "A1+2"), a);
    // Two distinct texts give two entries.
    EXPECT_EQ(parseCacheSize(), 2u);
}

TEST(ParserCache, FailuresAreNotRemembered) {
    clearParseCache();
    Workbook wb = newWorkbook();
    for (int k = 0; k < 2; ++k) {
        try {
            cachedParse(wb, "#FOO");
            FAIL();
        } catch (const FormulaError& e) {
            EXPECT_EQ(e.code, "#NAME?");
            EXPECT_EQ(e.message, "Unexpected 'FOO'");
        }
        // 300 parentheses fail the depth check, so this check needs kMaxFormulaNesting below 300.
        // Neither kind of failure adds an entry.
        EXPECT_THROW(cachedParse(wb, repeat("(", 300) + "1" + repeat(")", 300)), FormulaDepthError);
    }
    EXPECT_EQ(parseCacheSize(), 0u);
}

TEST(ParserCache, BoundedInSize) {
    clearParseCache();
    Workbook wb = newWorkbook();
    // Fills the cache to exactly kParseCacheLimit with the distinct texts A1, A2 and so on.
    for (std::size_t k = 0; k < kParseCacheLimit; ++k) cachedParse(wb, "A" + std::to_string(k + 1));
    EXPECT_EQ(parseCacheSize(), kParseCacheLimit);
    NodePtr keep = cachedParse(wb, "A1");  // already there: no growth
    EXPECT_EQ(parseCacheSize(), kParseCacheLimit);
    // A new text past the bound empties the cache and stores only itself, leaving size 1.
    cachedParse(wb, "B1");  // passes the bound: the cache starts over
    EXPECT_EQ(parseCacheSize(), 1u);
    // keep shares ownership of its tree, so emptying the cache does not free it.
    EXPECT_EQ(sexpr(*keep), "(ref A1)");  // trees handed out stay valid
    // Cleared again so the full cache does not carry over into later tests.
    clearParseCache();
}

// ---- long and hostile text ------------------------------------------------------------
// (Their speed is measured in bench/parser_bench.cpp; a blow-up here runs into ctest's timeout.)

TEST(ParserLimits, LongAndHostileText) {
    // 200001 references: A1 plus 200000 more.
    const std::string longSum = "=SUM(A1" + repeat(",A1", 200000) + ")";
    const std::string letters(400000, 'a');
    const std::string brackets(400000, '[');
    const std::string quotes(400000, '\'');
    const std::string strings = repeat("\"\"", 200000);
    EXPECT_EQ(outcome(longSum), "ok");
    EXPECT_EQ(outcome("=" + letters), "ok");  // a name, however long
    EXPECT_EQ(outcome("=" + letters + "("), "FormulaError #VALUE!|Unexpected end of formula");
    EXPECT_EQ(outcome("=\"" + strings), "FormulaError #VALUE!|Unterminated string");
    // Runs of letters, brackets or quotes hold no digits, so no reference is found; letters and
    // quotes also pass through the mover unchanged.
    EXPECT_EQ(scanReferences(letters).size(), 0u);
    EXPECT_EQ(scanReferences(brackets).size(), 0u);
    EXPECT_EQ(scanReferences(quotes).size(), 0u);
    EXPECT_EQ(scanReferences(longSum).size(), 200001u);
    EXPECT_EQ(shiftSharedFormula(letters, 1, 1, 2, 2), letters);
    EXPECT_EQ(shiftSharedFormula(quotes, 1, 1, 2, 2), quotes);
    // Moving down one row turns each A1 into A2 at the same length, and the leading = is dropped,
    // so the result is one character shorter.
    EXPECT_EQ(shiftSharedFormula(longSum, 1, 1, 2, 1).size(), longSum.size() - 1);
}

// ---- reference scanner ----------------------------------------------------------------

namespace {
std::string spanText(const ReferenceSpan& s) {
    // Prints a span as text, byte range and rectangle, adding sheet, book and external parts only
    // when present, so a whole span compares as one string.
    std::string out = s.text + " @" + std::to_string(s.start) + "-" + std::to_string(s.end) + " R" +
                      std::to_string(s.r1) + "C" + std::to_string(s.c1) + ":R" + std::to_string(s.r2) + "C" +
                      std::to_string(s.c2);
    if (s.sheet) out += " sheet=" + *s.sheet;
    if (s.book) out += " book=" + *s.book;
    if (s.external) {
        out += " ext{file=" + s.external->file;
        if (s.external->index) out += ",index=" + std::to_string(*s.external->index);
        if (s.external->path) out += ",path=" + *s.external->path;
        out += "}";
    }
    return out;
}
std::vector<std::string> scan(std::string_view text) {
    std::vector<std::string> out;
    for (const auto& s : scanReferences(text)) out.push_back(spanText(s));
    return out;
}
using Spans = std::vector<std::string>;
}  // namespace

TEST(Scanner, SpansOfQualifiedReferences) {
    // Offsets are byte positions, with end one past the last character: Sheet2!A1:B3 is 12 bytes,
    // from 5 to 17. A quoted name keeps its quotes in text, while sheet holds the bare name.
    auto spans = scanReferences("=SUM(Sheet2!A1:B3,'My Sheet'!C4)");
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].sheet, "Sheet2");
    EXPECT_EQ(spans[0].r1, 1);
    EXPECT_EQ(spans[0].r2, 3);
    EXPECT_EQ(spans[0].c1, 1);
    EXPECT_EQ(spans[0].c2, 2);
    EXPECT_EQ(spans[0].start, 5u);
    EXPECT_EQ(spans[0].end, 17u);
    EXPECT_EQ(spans[0].text, "Sheet2!A1:B3");
    EXPECT_FALSE(spans[0].external);
    EXPECT_EQ(spans[1].sheet, "My Sheet");
    // A single cell fills both corners with the same row and column.
    EXPECT_EQ(spans[1].r1, 4);
    EXPECT_EQ(spans[1].r2, 4);
    EXPECT_EQ(spans[1].c1, 3);
    EXPECT_EQ(spans[1].c2, 3);
    EXPECT_EQ(spans[1].start, 18u);
    EXPECT_EQ(spans[1].end, 31u);
    EXPECT_EQ(spans[1].text, "'My Sheet'!C4");
}

TEST(Scanner, Table) {
    struct Case { const char* text; Spans spans; };
    // Rectangles come smallest corner first (B3:A1 gives R1C1:R3C2), while text keeps the case and
    // $ signs written. Text inside strings is skipped. Letter runs become columns: LOG is 12*676 +
    // 15*26 + 7 = 8509, so LOG10 reads as a cell. ABCD1 matches from B as BCD1, column 2*676 +
    // 3*26 + 4 = 1434, and eet1 is column 3530. Spaces around ':' split a range into two cells,
    // and a range end with no row keeps only the first cell.
    const Case cases[] = {
        {"=A1", {"A1 @1-3 R1C1:R1C1"}},
        {"A1", {"A1 @0-2 R1C1:R1C1"}},
        {"=B3:A1+$c$2", {"B3:A1 @1-6 R1C1:R3C2", "$c$2 @7-11 R2C3:R2C3"}},
        {"=\"A1\"&B2", {"B2 @6-8 R2C2:R2C2"}},
        {"=\"say \"\"A1\"\"\"&C3", {"C3 @14-16 R3C3:R3C3"}},
        {"=LOG10(A1)", {"LOG10 @1-6 R10C8509:R10C8509", "A1 @7-9 R1C1:R1C1"}},
        {"=SUM(A1:B)", {"A1 @5-7 R1C1:R1C1"}},
        // rows as the parser reads them: row 0, leading zeros and any length
        {"=A0+A01+A1", {"A0 @1-3 R0C1:R0C1", "A01 @4-7 R1C1:R1C1", "A1 @8-10 R1C1:R1C1"}},
        {"=A12345678", {"A12345678 @1-10 R12345678C1:R12345678C1"}},
        {"=ABCD1", {"BCD1 @2-6 R1C1434:R1C1434"}},
        {"=A1 : B2", {"A1 @1-3 R1C1:R1C1", "B2 @6-8 R2C2:R2C2"}},
        {"=Sheet1!A1:B", {"Sheet1!A1 @1-10 R1C1:R1C1 sheet=Sheet1"}},
        {"=my.data_1!$A$1", {"my.data_1!$A$1 @1-15 R1C1:R1C1 sheet=my.data_1"}},
        {"=[1]Rates!C3", {"[1]Rates!C3 @1-12 R3C3:R3C3 sheet=Rates ext{file=,index=1}"}},
        {"=[Book.xlsx]My Data!A1:B2",
         {"[Book.xlsx]My Data!A1:B2 @1-25 R1C1:R2C2 sheet=My Data book=Book.xlsx ext{file=Book.xlsx}"}},
        {"='/tmp/[Book.xlsx]Data'!A1",
         {"'/tmp/[Book.xlsx]Data'!A1 @1-26 R1C1:R1C1 sheet=Data book=Book.xlsx "
          "ext{file=Book.xlsx,path=/tmp/Book.xlsx}"}},
        {"='[2]Rates'!B2", {"'[2]Rates'!B2 @1-14 R2C2:R2C2 sheet=Rates ext{file=,index=2}"}},
        // doubled quotes are not recognised: the scan moves on one character at
        // a time, so the second quote of the pair starts a quoted name 's'
        {"='It''s'!A1", {"'s'!A1 @5-11 R1C1:R1C1 sheet=s"}},
        // a quoted name without "!" is passed over one character at a time
        {"='A1 x'", {"A1 @2-4 R1C1:R1C1"}},
        // a "[" without "]", or without "!" after the name
        {"=[Book A1", {"A1 @7-9 R1C1:R1C1"}},
        {"=[1]Rates+B2", {"B2 @10-12 R2C2:R2C2"}},
        {"=_S!A1", {"S!A1 @2-6 R1C1:R1C1 sheet=S"}},
        // an unqualified sheet name with no cell after "!": the scanner does not
        // look before a match, so the tail "eet1" of the name reads as a cell
        {"=Sheet1!foo+C1", {"eet1 @3-7 R1C3530:R1C3530", "C1 @12-14 R1C3:R1C3"}},
        {"=TRUE+FALSE", {}},
        {"", {}},
        {"=", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(scan(c.text), c.spans) << c.text;
}

TEST(Scanner, OffsetsAreUtf8Bytes) {
    // "é" is two bytes: A1 starts at byte 6 (character 5).
    EXPECT_EQ(scan("=\"é\"&A1"), (Spans{"A1 @6-8 R1C1:R1C1"}));
    // 'Données' with its quotes is 10 bytes, since é takes two; '!' and B2 then bring the end to
    // byte 14.
    EXPECT_EQ(scan("='Données'!B2+1"), (Spans{"'Données'!B2 @1-14 R2C2:R2C2 sheet=Données"}));
    EXPECT_EQ(scan("=é1+A1"), (Spans{"A1 @5-7 R1C1:R1C1"}));  // non-ASCII letters are no column letters
}

// ---- one lexer for every reader ------------------------------------------------------------

// Inputs the parser, the scanner, the rewriter and the mover once read
// differently (leading zeros, row 0, rows of any length): each now takes
// the same reference, with the same span and row, from the formula lexer.
TEST(Lexer, EveryReaderTakesTheSameReference) {
    // A row of 30 nines is past any sheet and saturates.
    const std::string huge = "C" + std::string(30, '9');
    // moved is the expected result of moving the formula one row down and one column right.
    struct Case { std::string ref; long long row, col; std::string moved; };
    const Case cases[] = {
        {"A01", 1, 1, "B2"},
        {"A0", 0, 1, "B1"},
        {"$B$007", 7, 2, "$B$7"},
        {"b$07", 7, 2, "C$7"},
        {"A12345678", 12345678, 1, "B12345679"},
        {"XFD1048576", 1048576, 16384, "XFE1048577"},
        {huge, kSaturatedRow, 3, huge},  // past any sheet: kept as written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ref);
        const std::string formula = "=" + c.ref;
        auto ref = parsedAs<RefNode>(formula);
        ASSERT_EQ(ref->kind, Kind::Ref);
        EXPECT_EQ(ref->row, c.row);
        EXPECT_EQ(ref->col, c.col);

        // The scanner's span must cover everything after =, with the same row and column the
        // parser gives.
        auto spans = scanReferences(formula);
        ASSERT_EQ(spans.size(), 1u);
        EXPECT_EQ(spans[0].start, 1u);
        EXPECT_EQ(spans[0].end, formula.size());
        EXPECT_EQ(spans[0].r1, c.row);
        EXPECT_EQ(spans[0].c1, c.col);

        std::vector<RefToken> tokens;
        // scanFormulaReferences fills a vector of tokens whose a field holds the first cell.
        scanFormulaReferences(formula, tokens);
        ASSERT_EQ(tokens.size(), 1u);
        EXPECT_EQ(tokens[0].start, 1u);
        EXPECT_EQ(tokens[0].end, formula.size());
        EXPECT_EQ(tokens[0].a.row, c.row);
        EXPECT_EQ(tokens[0].a.col, c.col);

        // The mover drops the =, moves relative parts and writes the row without leading zeros.
        // Absolute $B$007 stays as $B$7, and XFD1048576 moves past the last column to XFE1048577.
        EXPECT_EQ(shiftSharedFormula(formula, 1, 1, 2, 2), c.moved);
    }
}

TEST(Lexer, TheMoverReadsWordsAndPrefixesAsTheParserDoes) {
    // A book name in brackets and words with "." are no cells to the parser,
    // so the mover leaves them as written.
    struct Case { const char* text; const char* out; };
    const Case cases[] = {
        {"[A1]S!B2", "[A1]S!B3"},
        {"'[A1]S'!B2", "'[A1]S'!B3"},
        {"x.A1+A1.5+B2", "x.A1+A1.5+B3"},
        {"1.A1+B2", "1.A1+B3"},
    };
    // Each text is moved one row down only.
    for (const Case& c : cases) EXPECT_EQ(shiftSharedFormula(c.text, 1, 1, 2, 1), c.out) << c.text;
    EXPECT_EQ(shape("=x.A1"), "(name x.A1)");
    EXPECT_EQ(shape("=[A1]S!B2"), "(ref {file=A1} S!B2)");
}

// ---- formula mover ------------------------------------------------------------------------

TEST(Mover, Table) {
    // fr, fc, tr, tc are the source and target row and column. Relative parts move by tr - fr rows
    // and tc - fc columns, $ parts stay, and a result before row 1 or column A becomes #REF! (A1
    // moved up a row). Leading spaces and = are dropped. With no move the text comes back as
    // written; after a move every reference is upper-case, $ ones included. In the last row the
    // shift is -2 rows and -2 columns: A1 and B2 fall off the sheet, giving #REF!:#REF!, and C3
    // becomes A1.
    struct Case { const char* text; long long fr, fc, tr, tc; const char* out; };
    const Case cases[] = {
        {"A1+$B$2+B$3+\"C4\"", 1, 1, 3, 2, "B3+$B$2+C$3+\"C4\""},
        {"A1", 2, 1, 1, 1, "#REF!"},
        {"=A1", 2, 1, 1, 1, "#REF!"},
        {"  =A1*2", 1, 1, 2, 1, "A2*2"},
        {"=a1", 5, 5, 5, 5, "a1"},  // no move: the text as is, without "="
        {"a1+$b$2", 1, 1, 2, 2, "B2+$B$2"},
        {"$A1+A$1", 1, 1, 2, 2, "$A2+B$1"},
        {"A$1", 1, 2, 1, 1, "#REF!"},
        {"$A$1", 5, 5, 1, 1, "$A$1"},
        {"SUM(A1:B2)", 1, 1, 11, 1, "SUM(A11:B12)"},
        {"Sheet1!A1", 1, 1, 2, 1, "Sheet1!A2"},
        {"'My Sheet'!A1", 1, 1, 2, 1, "'My Sheet'!A2"},
        {"'It''s A1'!A1", 1, 1, 2, 1, "'It''s A1'!A2"},
        {"\"say \"\"A1\"\"\"&A1", 1, 1, 2, 1, "\"say \"\"A1\"\"\"&A2"},
        {"\"open A1", 1, 1, 2, 1, "\"open A1"},
        {"IF(D7>100,\"big\",\"small\")", 7, 4, 8, 4, "IF(D8>100,\"big\",\"small\")"},
        {"TRUE+ABCD1+A1B2+_A1+A1_", 1, 1, 2, 2, "TRUE+ABCD1+A1B2+_A1+A1_"},
        {"1.5E3+E3", 1, 1, 2, 1, "1.5E3+E4"},
        {"LOG10(A1)", 1, 1, 2, 1, "LOG11(A2)"},  // LOG10 reads as a cell: the mover looks only at the reference itself
        {"[1]Rates!C3", 1, 1, 2, 1, "[1]Rates!C4"},
        {"A1048576+XFD1", 1, 1, 2, 2, "B1048577+XFE2"},
        {"A007", 1, 1, 2, 1, "A8"},
        {"\"é\"&A1&é1", 1, 1, 2, 1, "\"é\"&A2&é1"},
        {"A1:B2 + C3", 3, 3, 1, 1, "#REF!:#REF! + A1"},
    };
    // 1.5E3 stays a number while the standalone E3 moves to E4. ABCD1, A1B2, _A1 and A1_ are no
    // cells to the mover, and strings, quoted sheet names and an unclosed string are left alone.
    for (const Case& c : cases)
        EXPECT_EQ(shiftSharedFormula(c.text, c.fr, c.fc, c.tr, c.tc), c.out) << c.text;
}
