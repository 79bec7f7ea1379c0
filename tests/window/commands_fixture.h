// A controller with a fresh workbook and the formatting commands over it,
// no widgets; prompts are answered from a list.
#pragma once

#include <QStringList>
#include <gtest/gtest.h>

#include "engine/model/address.h"
#include "engine/model/numeric_text.h"
#include "files/xlsx/reader.h"
#include "tests/window/qt_app.h"
#include "window/ribbon/format_commands.h"

namespace qz::test {

// A test fixture that holds a DocumentController with a fresh workbook and the FormatCommands
// built over it, with no widgets. The prompter replaces dialogs: each request is logged as
// "title|label|initial" in prompts and answered from the answers list in order, and it cancels
// once that list is empty. put, select, cell, style and text address cells in A1 form, so tests
// can set up input and read back values and styles.
class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        c.replaceDocument(newWorkbook(), std::nullopt);
        f.setPrompter([this](const PromptRequest& r, std::function<void(std::optional<QString>)> done) {
            prompts << r.title + "|" + r.label + "|" + r.initial;
            if (answers.isEmpty()) return done(std::nullopt);
            done(answers.takeFirst());
        });
    }

    void put(const char* a1, const char* text) {
        const A1Ref ref = parseA1(a1);
        c.edit([&](Workbook& wb) { setCellInput(wb.mutSheet(0), int(ref.row), int(ref.col), text); });
    }
    const Sheet& sheet() { return *c.activeSheet(); }
    const Cell* cell(const char* a1) {
        const A1Ref ref = parseA1(a1);
        return sheet().cells.find(ref.row, ref.col);
    }
    CellStyle style(const char* a1) {
        const A1Ref ref = parseA1(a1);
        // The style is looked up through the cell's stored style id, so a cell that was never
        // written still reports the style at that position.
        return c.workbook()->styles[static_cast<std::size_t>(storedStyleId(sheet(), int(ref.row), int(ref.col)))];
    }
    std::string text(const char* a1) {
        const Cell* x = cell(a1);
        if (!x) return {};
        if (x->hasFormula()) return "=" + x->formulaText();
        // Formulas come back with a leading "=", numbers go through numberToText, and any other
        // value type gives an empty string.
        return x->value.isText() ? x->value.asText() : x->value.isNumber() ? numberToText(x->value.asNumber()) : "";
    }
    void select(const char* from, const char* to = nullptr) {
        const A1Ref a = parseA1(from);
        const A1Ref b = parseA1(to ? to : from);
        c.setSelection(selectRange({int(a.row), int(a.col)}, {int(b.row), int(b.col)}));
    }

    // The controller gets a PrefStore that is unavailable and no host.
    DocumentController c{PrefStore::unavailable(), nullptr};
    FormatCommands f{c};
    QStringList prompts;
    QList<QString> answers;
};

}  // namespace qz::test
