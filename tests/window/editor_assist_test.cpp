// Formula assistance without widgets: function suggestions, reference
// colours and boxes, the editor's keys and its readable colours.
#include <gtest/gtest.h>

#include <Qt>

#include "engine/formula/functions.h"
#include "window/editor/editor_rules.h"
#include "window/editor/function_catalogue.h"
#include "window/editor/reference_colors.h"

using namespace qz;

namespace {

QStringList names(const Suggestions& s) {
    QStringList out;
    for (const auto& e : s.entries) out << e.name;
    return out;
}

}  // namespace

TEST(EditorSuggestions, CatalogueEntriesExistInTheEvaluator) {
    const auto& catalogue = functionCatalogue();
    ASSERT_EQ(catalogue.size(), functionTable().size() - 2);  // AVG and COLORFUNCTION are not offered
    EXPECT_EQ(catalogue.front().name, QStringLiteral("SUM"));
    EXPECT_EQ(catalogue.front().hint, QStringLiteral("SUM(number1, [number2], …)"));
    for (const auto& e : catalogue) EXPECT_NE(findFunction(e.name.toStdString()), nullptr) << e.name.toStdString();
}

TEST(EditorSuggestions, NamesBeforeTheCaret) {
    struct Case {
        QString text;
        int caret;
        QStringList names;
        int start;
    } cases[] = {
        {"=A", 2, {"AVERAGE", "AND", "ABS", "ACOS", "ACOSH", "ADDRESS", "AGGREGATE", "ASIN"}, 1},
        {"=su", 3, {"SUM", "SUMIF", "SUBSTITUTE", "SUBTOTAL", "SUMIFS", "SUMPRODUCT", "SUMSQ", "SUMX2MY2"}, 1},
        {"=SUM(B2", 7, {}, 0},                 // no function starts with B2
        {"=IF(A1=\"SUM", 11, {}, 0},           // right after a double quote
        {"='C", 3, {}, 0},                     // right after a single quote
        {"SUM", 3, {}, 0},                     // not a formula
        {"=1+C", 4, {"COUNT", "COUNTA", "COUNTIF", "CELL", "CEILING", "CEILING.MATH", "CEILING.PRECISE", "CHAR"}, 3},
        {"=S", 2, {"SUM", "SUMIF", "SEARCH", "SECOND", "SIGN", "SIN", "SINH", "SMALL"}, 1},
        {"=ROUND(A1)+LE", 13, {"LEFT", "LEN"}, 11},
        {"=LE+ROUND(A1)", 3, {"LEFT", "LEN"}, 1},  // the caret decides, not the end of the text
    };
    for (const auto& c : cases) {
        const Suggestions s = suggestionsAt(c.text, c.caret);
        EXPECT_EQ(names(s), c.names) << c.text.toStdString();
        if (!c.names.isEmpty()) {
            EXPECT_EQ(s.start, c.start) << c.text.toStdString();
            EXPECT_EQ(s.end, c.caret);
        }
    }
}

TEST(EditorSuggestions, AtMostEightEntries) {
    // Every catalogue name starts with a letter; no prefix reaches more than 8.
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        EXPECT_LE(suggestionsAt(QStringLiteral("=") + QChar(letter), 2).entries.size(), 8u);
}

TEST(EditorKeys, WithAndWithoutTheList) {
    using K = EditorKeyAction;
    struct Case {
        int key;
        bool shift;
        int listSize, highlight;
        EditorKey result;
    } cases[] = {
        {Qt::Key_Down, false, 3, 0, {K::MoveHighlight, 1}},
        {Qt::Key_Down, false, 3, 2, {K::MoveHighlight, 2}},  // kept within the list
        {Qt::Key_Up, false, 3, 0, {K::MoveHighlight, 0}},
        {Qt::Key_Return, false, 3, 1, {K::Accept, 1}},
        {Qt::Key_Tab, false, 3, 2, {K::Accept, 2}},
        {Qt::Key_Return, false, 2, 4, {K::Commit, 4, std::pair{1, 0}}},  // highlight beyond the list
        {Qt::Key_Return, false, 0, 0, {K::Commit, 0, std::pair{1, 0}}},
        {Qt::Key_Return, true, 0, 0, {K::Commit, 0, std::pair{-1, 0}}},
        {Qt::Key_Tab, false, 0, 0, {K::Commit, 0, std::pair{0, 1}}},
        {Qt::Key_Backtab, true, 0, 0, {K::Commit, 0, std::pair{0, -1}}},
        {Qt::Key_Escape, false, 3, 0, {K::Cancel, 0}},
        {Qt::Key_Down, false, 0, 0, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(editorKey(c.key, c.shift, c.listSize, c.highlight), c.result) << c.key;
}

TEST(EditorColours, ContrastRule) {
    const ThemeColors theme;
    // Automatic black on a dark fill in the dark theme: light text that reads.
    const ReadableColors darkFill = editorColors("#000000", "#333333", theme, true);
    EXPECT_EQ(darkFill.background, "#333333");
    EXPECT_EQ(darkFill.text, kDarkEditText);
    EXPECT_GE(contrastRatio(darkFill.text, darkFill.background), 4.5);
    // No fill: a white field, and the light text gives way to near-black.
    EXPECT_EQ(editorColors(std::nullopt, std::nullopt, theme, true), (ReadableColors{"#111111", "#FFFFFF"}));
    // Light theme, yellow text on yellow: near-black.
    EXPECT_EQ(editorColors("#FFFF00", "#FFFF00", theme, false).text, "#111111");
    // Dark blue fill with dark red text: white text.
    EXPECT_EQ(editorColors("#800000", "#000080", theme, false).text, "#FFFFFF");
    EXPECT_DOUBLE_EQ(editorFontSize(11, 0.5), 11);
    EXPECT_DOUBLE_EQ(editorFontSize(14, 2), 28);
}

TEST(ReferenceColours, PositionsSheetsAndOtherWorkbooks) {
    const QString text = QStringLiteral("=Sheet2!A1+A1");
    const auto refs = formulaReferences(text);
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0].position, 0);
    EXPECT_EQ(refs[1].position, 1);
    EXPECT_EQ(text.mid(refs[0].start, refs[0].end - refs[0].start), QStringLiteral("Sheet2!A1"));
    const auto boxed = boxedReferences(refs, "Sheet1");
    ASSERT_EQ(boxed.size(), 1u);
    EXPECT_EQ(boxed[0].position, 1);
    EXPECT_EQ(boxedReferences(refs, "SHEET2").size(), 2u);  // letter case ignored

    const auto external = formulaReferences(QStringLiteral("='[Other.xlsx]Data'!C4"));
    ASSERT_EQ(external.size(), 1u);
    EXPECT_TRUE(external[0].external);
    EXPECT_TRUE(boxedReferences(external, "Data").empty());
    EXPECT_EQ(referenceColors(0, true, false).text, QColor("#103770"));
    EXPECT_EQ(referenceColors(0, true, true).border, QColor("#FF6E05"));

    EXPECT_EQ(referenceColors(7, false, false).border, QColor("#C05621"));  // 7 mod 6 = 1
    EXPECT_EQ(referenceColors(2, false, true).text, QColor("#8FDBB0"));
    EXPECT_NEAR(referenceColors(0, false, true).tint.alphaF(), 0.22, 0.01);
}

TEST(ReferenceColours, StretchesCountUtf16Units) {
    // A non-ASCII sheet name and a literal before the references.
    const QString text = QStringLiteral("=\"é\"&'Ünï'!B2+C3");
    const auto refs = formulaReferences(text);
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(text.mid(refs[0].start, refs[0].end - refs[0].start), QStringLiteral("'Ünï'!B2"));
    EXPECT_EQ(text.mid(refs[1].start, refs[1].end - refs[1].start), QStringLiteral("C3"));
    const auto stretches = highlightStretches(text, refs);
    ASSERT_EQ(stretches.size(), 4u);
    EXPECT_FALSE(stretches[0].reference);
    EXPECT_EQ(stretches[1].reference, 0);
    EXPECT_EQ(stretches[3].reference, 1);
    EXPECT_EQ(stretches.back().end, text.size());
}
