// The formula bar: the active cell's address, the "fx" label, one formula
// field showing the cell's content (an edit opens in the bar when it is
// pressed) and, when no edit is open, the formatted value as a preview.
#pragma once

#include <QLabel>
#include <QWidget>

#include "window/appearance/palettes.h"
#include "window/editor/formula_field.h"
#include "window/grid/grid_requests.h"

namespace qz {

class DocumentController;

// The content text of a cell: "=" and the formula, else the value as text,
// else the error's code, else empty.
QString cellContentText(const Sheet& sheet, int row, int col);
// The formatted text shown beside the content when the two differ (else empty).
QString cellPreviewText(const Workbook& wb, const Sheet& sheet, int row, int col);

class FormulaBar : public QWidget {
    Q_OBJECT
public:
    FormulaBar(DocumentController& controller, GridRequests& requests, QWidget* parent = nullptr);

    void setTheme(const ThemeVars& vars, bool dark);
    FormulaField* field() const { return field_; }
    QLabel* addressBox() const { return address_; }
    QLabel* preview() const { return preview_; }

signals:
    // Enter, Tab or Escape closed the edit from the bar: the keyboard goes back to the sheet.
    void keysHandedBack();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();
    void lostFocus();

    DocumentController& controller_;
    GridRequests& requests_;
    QLabel* address_;
    QLabel* fx_;
    FormulaField* field_;
    QLabel* preview_;
};

}  // namespace qz
