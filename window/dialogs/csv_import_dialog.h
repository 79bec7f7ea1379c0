// Import CSV: a chosen file read, its encoding detected (and choosable), its
// delimiter detected (and choosable), the first rows previewed, and the
// table written from the cell that was active when the dialog opened.
#pragma once

#include <QByteArray>
#include <functional>
#include <optional>

#include "files/csv/csv.h"
#include "window/controller/document_controller.h"
#include "window/dialogs/dialog_frame.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QWidget;

namespace qz {

class CsvImportDialog : public DialogFrame {
    Q_OBJECT
public:
    // Asks for a file to import; none when the user cancels.
    using ChooseFileFn = std::function<std::optional<QString>(QWidget* parent)>;

    CsvImportDialog(QWidget* parent, DocumentController& controller);

    // Replaces the system file dialog (tests choose files directly).
    void setFileChooser(ChooseFileFn choose) { choose_ = std::move(choose); }
    // Reads, decodes and parses the file as if it had been chosen.
    void loadFile(const QString& path);

    QPushButton* chooseButton() const { return chooseButton_; }
    QLabel* fileLabel() const { return fileName_; }
    QLabel* errorLine() const { return error_; }
    QComboBox* encodingList() const { return encoding_; }
    QComboBox* delimiterList() const { return delimiter_; }
    QCheckBox* headerBox() const { return header_; }
    QLabel* startLine() const { return start_; }
    QTableWidget* preview() const { return preview_; }
    QPushButton* importButton() const { return import_; }
    const std::optional<CsvTable>& table() const { return table_; }

private:
    // Decodes the read bytes with the chosen encoding and parses them with
    // `delimiter` (detected when none); a failure keeps the earlier table.
    void parse(std::optional<char> delimiter);
    void showError(const QString& message);
    void showTable();

    DocumentController& c_;
    CellAddress startCell_;
    ChooseFileFn choose_;
    QByteArray bytes_;  // the file read last
    std::optional<CsvTable> table_;

    QPushButton* chooseButton_;
    QLabel* fileName_;
    QLabel* error_;
    QWidget* encodingRow_;  // shown once a file was read
    QWidget* options_;      // shown once a table was parsed
    QComboBox* encoding_;
    QComboBox* delimiter_;
    QCheckBox* header_;
    QLabel* start_;
    QTableWidget* preview_;
    QPushButton* import_;
};

}  // namespace qz
