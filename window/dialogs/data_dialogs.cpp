/*
 * Builds the Pivot summary and Data validation panels on DialogFrame, plus the read-only preview
 * table they share. Each dialog normalizes the range it was opened on and fills its controls from
 * the active sheet. On confirmation it reads its choices, closes itself, then passes them to the
 * matching command in data_commands. The pivot dialog recomputes its preview through pivotSummary
 * whenever any of its three lists changes, while the validation field is seeded only once.
 */
#include "window/dialogs/data_dialogs.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "engine/model/selection.h"
#include "window/dialogs/data_commands.h"

namespace qz {

namespace {
// Caps the preview at the header row plus this many rows, so a summary with 40 groups shows 13
// rows.
constexpr int kPivotPreviewRows = 12;  // result rows under the header
}  // namespace

QTableWidget* makePreviewTable(QWidget* parent) {
    auto* table = new QTableWidget(parent);
    table->setObjectName(QStringLiteral("dataPreview"));
    table->setFrameShape(QFrame::Box);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setMaximumHeight(180);
    return table;
}

// The column count is the length of the longest row, so ragged rows fit, and shorter rows leave
// their trailing cells empty; an empty `rows` gives a 0 by 0 table.
void showPreviewRows(QTableWidget* table, const std::vector<std::vector<std::string>>& rows) {
    std::size_t cols = 0;
    for (const auto& row : rows) cols = std::max(cols, row.size());
    table->clearContents();
    table->setRowCount(static_cast<int>(rows.size()));
    table->setColumnCount(static_cast<int>(cols));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t k = 0; k < rows[r].size(); ++k)
            table->setItem(static_cast<int>(r), static_cast<int>(k),
                           new QTableWidgetItem(QString::fromStdString(rows[r][k])));
    table->resizeColumnsToContents();
}

PivotDialog::PivotDialog(QWidget* parent, DocumentController& controller, const CellRange& table)
    : DialogFrame(parent, QStringLiteral("pivotDialog"), QStringLiteral("Pivot summary"), kDataDialogWidth),
      c_(controller),
      table_(normalizeRange(table)) {
    auto* form = new QFormLayout;
    group_ = new QComboBox(this);
    value_ = new QComboBox(this);
    summary_ = new QComboBox(this);
    const Sheet* sheet = c_.activeSheet();
    // Without an active sheet both column lists stay empty, and request() then reads their missing
    // data as column 0.
    const std::vector<std::string> names = sheet ? pivotColumnNames(*sheet, table_) : std::vector<std::string>{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Each entry stores its sheet column as item data, counted from the table's left edge c1.
        // With c1 = 2, the third title maps to column 4.
        const int col = table_.c1 + static_cast<int>(i);
        group_->addItem(QString::fromStdString(names[i]), col);
        value_->addItem(QString::fromStdString(names[i]), col);
    }
    // Values starts on the second column so that group and value differ when the table has two or
    // more columns; with one column both use it.
    value_->setCurrentIndex(names.size() > 1 ? 1 : 0);
    for (PivotKind kind : pivotKinds())
        summary_->addItem(QString::fromLatin1(pivotKindLabel(kind)), static_cast<int>(kind));
    form->addRow(QStringLiteral("Group by"), group_);
    form->addRow(QStringLiteral("Values"), value_);
    form->addRow(QStringLiteral("Summary"), summary_);
    body()->addLayout(form);
    preview_ = makePreviewTable(this);
    body()->addWidget(preview_);
    connect(addButton(QStringLiteral("Cancel")), &QPushButton::clicked, this, &QDialog::reject);
    insert_ = addButton(QStringLiteral("Insert below the data"), true);
    // The choices are read before close(), and the command runs after the panel has left the
    // window. c_ and table_ remain usable here because deletion is deferred.
    connect(insert_, &QPushButton::clicked, this, [this] {
        const PivotRequest chosen = request();
        close();
        insertPivotCommand(c_, table_, chosen);
    });
    // The lists are connected only after they are filled, so refresh runs once at the end rather
    // than once per addItem.
    for (QComboBox* list : {group_, value_, summary_})
        connect(list, &QComboBox::currentIndexChanged, this, &PivotDialog::refresh);
    refresh();
}

PivotRequest PivotDialog::request() const {
    PivotRequest r;
    r.groupCol = group_->currentData().toInt();
    r.valueCol = value_->currentData().toInt();
    r.kind = static_cast<PivotKind>(summary_->currentData().toInt());
    return r;
}

void PivotDialog::refresh() {
    const Sheet* sheet = c_.activeSheet();
    if (!sheet) return showPreviewRows(preview_, {});
    auto rows = pivotSummary(*sheet, table_, request());
    // Keeps the header plus kPivotPreviewRows. A header and 20 result rows (21 in all) are cut to
    // 13.
    if (rows.size() > 1 + kPivotPreviewRows) rows.resize(1 + kPivotPreviewRows);
    showPreviewRows(preview_, rows);
}

ValidationDialog::ValidationDialog(QWidget* parent, DocumentController& controller, const CellRange& range)
    : DialogFrame(parent, QStringLiteral("validationDialog"), QStringLiteral("Data validation"), kDataDialogWidth),
      c_(controller),
      range_(normalizeRange(range)) {
    addText(QStringLiteral("Add a dropdown list to the selected cells. Type the choices separated by commas, or a cell "
                           "range such as $H$2:$H$8."));
    auto* form = new QFormLayout;
    const Sheet* sheet = c_.activeSheet();
    // Seeds the field with validationSourceFor, which gives the validation already covering the
    // top-left cell or else the default list. Without a sheet the field starts empty.
    list_ = new QLineEdit(sheet ? QString::fromStdString(validationSourceFor(*sheet, range_)) : QString(), this);
    form->addRow(QStringLiteral("List"), list_);
    body()->addLayout(form);
    connect(addButton(QStringLiteral("Cancel")), &QPushButton::clicked, this, &QDialog::reject);
    apply_ = addButton(QStringLiteral("Apply"), true);
    connect(apply_, &QPushButton::clicked, this, [this] {
        // The text is copied before close() for the same reason as in the pivot dialog.
        const std::string source = list_->text().toStdString();
        close();
        applyValidationCommand(c_, range_, source);
    });
    // Enter in the field clicks Apply, which runs the same handler.
    connect(list_, &QLineEdit::returnPressed, apply_, &QPushButton::click);
    list_->setFocus();
}

}  // namespace qz
