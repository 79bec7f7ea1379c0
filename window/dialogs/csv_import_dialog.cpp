/*
 * Runs the CSV import: the chosen file's bytes are kept and its detected encoding is preselected.
 * parse decodes and parses the bytes into table_, which showTable previews and Import hands to
 * importCsvCommand at the cell that was active on opening. Controls appear in stages: the encoding
 * row after a successful read, then the options, start line and preview after a successful parse,
 * and Import is enabled only then. Changing the encoding reparses with delimiter detection, while
 * changing the delimiter reparses with that delimiter. A failed read or decode shows an error and
 * leaves the earlier bytes or table in place.
 */
#include "window/dialogs/csv_import_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "files/csv/text_encoding.h"
#include "window/dialogs/data_commands.h"
#include "window/dialogs/data_dialogs.h"

namespace qz {

namespace {

// With headers present, six means the header plus five data rows; without headers, it means six
// data rows.
constexpr int kPreviewRows = 6;  // the header row counted
const QString kReadFailure = QStringLiteral("Could not read that CSV.");

struct DelimiterChoice {
    const char* label;
    char delimiter;
};
// Each combo item stores its delimiter as a QChar, which showTable matches with findData to select
// the delimiter that was parsed.
constexpr DelimiterChoice kDelimiters[] = {{"Comma", ','}, {"Tab", '\t'}, {"Semicolon", ';'}, {"Pipe", '|'}};

std::optional<QString> systemFileChooser(QWidget* parent) {
    const QString path = QFileDialog::getOpenFileName(
        parent, QStringLiteral("Import CSV"), QString(),
        QStringLiteral("CSV files (*.csv *.tsv *.txt);;All files (*)"));
    // getOpenFileName returns an empty path when the user cancels.
    if (path.isEmpty()) return std::nullopt;
    return path;
}

}  // namespace

CsvImportDialog::CsvImportDialog(QWidget* parent, DocumentController& controller)
    : DialogFrame(parent, QStringLiteral("csvImportDialog"), QStringLiteral("Import CSV"), kDataDialogWidth),
      c_(controller),
      startCell_(controller.selection().active),
      choose_(systemFileChooser) {
    auto* fileRow = new QHBoxLayout;
    chooseButton_ = new QPushButton(QStringLiteral("Choose file…"), this);
    fileName_ = new QLabel(QStringLiteral("No file chosen"), this);
    fileName_->setObjectName(QStringLiteral("csvFileName"));
    fileRow->addWidget(chooseButton_);
    fileRow->addWidget(fileName_, 1);
    auto* fileForm = new QFormLayout;
    fileForm->addRow(QStringLiteral("CSV file"), fileRow);
    body()->addLayout(fileForm);
    error_ = addText(QString(), QStringLiteral("csvError"));
    error_->hide();

    encodingRow_ = new QWidget(this);
    auto* encodingForm = new QFormLayout(encodingRow_);
    encodingForm->setContentsMargins(0, 0, 0, 0);
    encoding_ = new QComboBox(encodingRow_);
    // Each item's data is the encoding's integer value, matched by findData in loadFile and read
    // back in parse.
    for (TextEncoding e : textEncodings()) encoding_->addItem(QString::fromLatin1(encodingName(e)), static_cast<int>(e));
    encodingForm->addRow(QStringLiteral("Encoding"), encoding_);
    body()->addWidget(encodingRow_);
    encodingRow_->hide();

    options_ = new QWidget(this);
    auto* form = new QFormLayout(options_);
    form->setContentsMargins(0, 0, 0, 0);
    delimiter_ = new QComboBox(options_);
    for (const DelimiterChoice& d : kDelimiters) delimiter_->addItem(QString::fromLatin1(d.label), QChar::fromLatin1(d.delimiter));
    header_ = new QCheckBox(QStringLiteral("First row is a header"), options_);
    header_->setChecked(true);
    form->addRow(QStringLiteral("Delimiter"), delimiter_);
    form->addRow(QString(), header_);
    body()->addWidget(options_);
    options_->hide();
    start_ = addText(QStringLiteral("Starting at row %1, column %2. First rows:").arg(startCell_.row).arg(startCell_.col),
                     QStringLiteral("csvStart"));
    start_->hide();
    preview_ = makePreviewTable(this);
    preview_->hide();
    body()->addWidget(preview_);

    connect(addButton(QStringLiteral("Cancel")), &QPushButton::clicked, this, &QDialog::reject);
    import_ = addButton(QStringLiteral("Import"), true);
    import_->setEnabled(false);
    connect(chooseButton_, &QPushButton::clicked, this, [this] {
        // A cancelled chooser yields nullopt and leaves the dialog as it was.
        if (auto path = choose_(this)) loadFile(*path);
    });
    // A new encoding is a new text: its delimiter is detected again.
    connect(encoding_, &QComboBox::activated, this, [this] { parse(std::nullopt); });
    connect(delimiter_, &QComboBox::activated, this,
            [this] { parse(delimiter_->currentData().toChar().toLatin1()); });
    connect(import_, &QPushButton::clicked, this, [this] {
        if (!table_) return;
        // The table is copied out before close(), and importCsvCommand receives that copy.
        const CsvTable table = *table_;
        close();
        importCsvCommand(c_, startCell_, table);
    });
}

void CsvImportDialog::loadFile(const QString& path) {
    QFile file(path);
    // A failed open or read shows the error but keeps bytes_ and the file label from any earlier
    // file.
    if (!file.open(QIODevice::ReadOnly)) return showError(kReadFailure);
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return showError(kReadFailure);
    bytes_ = std::move(bytes);
    fileName_->setText(QFileInfo(path).fileName());
    // Detection only preselects the combo; choosing another encoding reparses through the
    // activated handler.
    const TextEncoding detected = detectEncoding(std::string_view(bytes_.constData(), static_cast<std::size_t>(bytes_.size())));
    encoding_->setCurrentIndex(encoding_->findData(static_cast<int>(detected)));
    encodingRow_->show();
    parse(std::nullopt);
}

void CsvImportDialog::parse(std::optional<char> delimiter) {
    // Nothing to parse before a file has been read.
    if (bytes_.isNull()) return;
    const auto encoding = static_cast<TextEncoding>(encoding_->currentData().toInt());
    const std::string text = decodeText(std::string_view(bytes_.constData(), static_cast<std::size_t>(bytes_.size())), encoding);
    // Text that does not read as text stops here with the encoding named, and table_ and the
    // preview keep the last good parse.
    if (!readsAsText(text))
        return showError(QStringLiteral("Could not read that CSV as %1 text. Choose another encoding or file.")
                             .arg(QString::fromLatin1(encodingName(encoding))));
    // nullopt asks parseCsv to detect the delimiter; the table's delimiter then selects the
    // matching combo item in showTable.
    table_ = parseCsv(text, delimiter);
    error_->hide();
    showTable();
}

void CsvImportDialog::showError(const QString& message) {
    error_->setText(message);
    error_->show();
}

void CsvImportDialog::showTable() {
    const CsvTable& t = *table_;
    delimiter_->setCurrentIndex(delimiter_->findData(QChar::fromLatin1(t.delimiter)));
    std::vector<std::vector<std::string>> rows;
    if (!t.headers.empty()) rows.push_back(t.headers);
    // Data rows fill the remaining slots, stopping early for short tables.
    for (std::size_t i = 0; i < t.rows.size() && rows.size() < kPreviewRows; ++i) rows.push_back(t.rows[i]);
    showPreviewRows(preview_, rows);
    options_->show();
    start_->show();
    preview_->show();
    import_->setEnabled(true);
}

}  // namespace qz
