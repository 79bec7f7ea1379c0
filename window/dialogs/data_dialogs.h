// The data dialogs on the wide panel: Pivot summary and Data validation,
// and the bordered, scrolling preview table they and Import CSV share. Each
// works on the range it was opened for and changes the workbook only when
// confirmed, as one edit.
#pragma once

#include <string>
#include <vector>

#include "engine/edits/pivot.h"
#include "window/controller/document_controller.h"
#include "window/dialogs/dialog_frame.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace qz {

inline constexpr int kDataDialogWidth = 640;

// A read-only table at most 180 pixels tall, and its rows of cell texts.
QTableWidget* makePreviewTable(QWidget* parent);
void showPreviewRows(QTableWidget* table, const std::vector<std::vector<std::string>>& rows);

class PivotDialog : public DialogFrame {
    Q_OBJECT
public:
    // Works on `table`, whose first row holds the column titles.
    PivotDialog(QWidget* parent, DocumentController& controller, const CellRange& table);

    QComboBox* groupList() const { return group_; }
    QComboBox* valueList() const { return value_; }
    QComboBox* summaryList() const { return summary_; }
    QTableWidget* preview() const { return preview_; }
    QPushButton* insertButton() const { return insert_; }
    PivotRequest request() const;

private:
    void refresh();

    DocumentController& c_;
    CellRange table_;
    QComboBox* group_;
    QComboBox* value_;
    QComboBox* summary_;
    QTableWidget* preview_;
    QPushButton* insert_;
};

class ValidationDialog : public DialogFrame {
    Q_OBJECT
public:
    ValidationDialog(QWidget* parent, DocumentController& controller, const CellRange& range);

    QLineEdit* listField() const { return list_; }
    QPushButton* applyButton() const { return apply_; }

private:
    DocumentController& c_;
    CellRange range_;
    QLineEdit* list_;
    QPushButton* apply_;
};

}  // namespace qz
