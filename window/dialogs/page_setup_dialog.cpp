#include "window/dialogs/page_setup_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QPushButton>

#include "window/dialogs/data_dialogs.h"

namespace qz {

namespace {

struct Choice {
    const char* label;
    const char* value;
};
constexpr Choice kPapers[] = {{"Letter", "letter"}, {"Legal", "legal"}, {"A4", "a4"}};
constexpr Choice kOrientations[] = {{"Portrait", "portrait"}, {"Landscape", "landscape"}};
constexpr Choice kScalings[] = {{"Fit to page width", "width"}, {"Fit to one page", "page"}, {"Actual size", "actual"}};

template <std::size_t N>
QComboBox* choiceList(QWidget* parent, const Choice (&choices)[N], const std::string& current) {
    auto* list = new QComboBox(parent);
    for (const Choice& c : choices) list->addItem(QString::fromLatin1(c.label), QString::fromLatin1(c.value));
    list->setCurrentIndex(std::max(0, list->findData(QString::fromStdString(current))));
    return list;
}

std::string valueOf(const QComboBox* list) { return list->currentData().toString().toStdString(); }

}  // namespace

PageSetupDialog::PageSetupDialog(QWidget* parent, const PageSetup& initial)
    : DialogFrame(parent, QStringLiteral("pageSetupDialog"), QStringLiteral("Page setup"), kDataDialogWidth),
      initial_(initial) {
    auto* form = new QFormLayout;
    paper_ = choiceList(this, kPapers, initial.size);
    orientation_ = choiceList(this, kOrientations, initial.orientation);
    scaling_ = choiceList(this, kScalings, initial.fit);
    gridlines_ = new QCheckBox(QStringLiteral("Print gridlines"), this);
    gridlines_->setChecked(initial.printGridlines);
    form->addRow(QStringLiteral("Paper"), paper_);
    form->addRow(QStringLiteral("Orientation"), orientation_);
    form->addRow(QStringLiteral("Scaling"), scaling_);
    form->addRow(QString(), gridlines_);
    body()->addLayout(form);
    connect(addButton(QStringLiteral("Cancel")), &QPushButton::clicked, this, &QDialog::reject);
    print_ = addButton(QStringLiteral("Print"), true);
    connect(print_, &QPushButton::clicked, this, [this] {
        const PageSetup setup = chosen();
        close();
        emit printRequested(setup);
    });
}

PageSetup PageSetupDialog::chosen() const {
    PageSetup s = initial_;
    s.size = valueOf(paper_);
    s.orientation = valueOf(orientation_);
    s.fit = valueOf(scaling_);
    s.printGridlines = gridlines_->isChecked();
    return s;
}

}  // namespace qz
