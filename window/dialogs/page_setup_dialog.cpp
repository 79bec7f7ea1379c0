/*
 * Edits a sheet's page setup with combo boxes for paper, orientation and scaling and a check box
 * for gridlines, each seeded from the initial setup. Each combo item stores its enum value as int
 * data, so values are read back from the current item rather than by position. chosen() starts
 * from a copy of the initial setup, so fields the dialog does not show pass through unchanged.
 * Print closes the dialog before emitting printRequested.
 */
#include "window/dialogs/page_setup_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QPushButton>

#include "window/dialogs/data_dialogs.h"

namespace qz {

namespace {

// Pairs a display label with the enum value it stands for; the arrays below fix the order in which
// the items appear.
template <class E>
struct Choice {
    const char* label;
    E value;
};
constexpr Choice<PaperSize> kPapers[] = {{"Letter", PaperSize::Letter}, {"Legal", PaperSize::Legal}, {"A4", PaperSize::A4}};
constexpr Choice<PageOrientation> kOrientations[] = {{"Portrait", PageOrientation::Portrait},
                                                     {"Landscape", PageOrientation::Landscape}};
constexpr Choice<PrintFit> kScalings[] = {
    {"Fit to page width", PrintFit::Width}, {"Fit to one page", PrintFit::Page}, {"Actual size", PrintFit::Actual}};

template <class E, std::size_t N>
QComboBox* choiceList(QWidget* parent, const Choice<E> (&choices)[N], E current) {
    auto* list = new QComboBox(parent);
    for (const Choice<E>& c : choices) list->addItem(QString::fromLatin1(c.label), static_cast<int>(c.value));
    // findData returns -1 when current is not among the choices; clamping to 0 selects the first
    // item instead of leaving no selection.
    list->setCurrentIndex(std::max(0, list->findData(static_cast<int>(current))));
    return list;
}

template <class E>
E valueOf(const QComboBox* list) {
    // Relies on each item's data holding the int cast of an enum value, as choiceList stores it.
    return static_cast<E>(list->currentData().toInt());
}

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
    // The setup is read before close(), so the emitted value does not depend on the widgets after
    // the dialog closes.
    connect(print_, &QPushButton::clicked, this, [this] {
        const PageSetup setup = chosen();
        close();
        emit printRequested(setup);
    });
}

PageSetup PageSetupDialog::chosen() const {
    PageSetup s = initial_;
    s.size = valueOf<PaperSize>(paper_);
    s.orientation = valueOf<PageOrientation>(orientation_);
    s.fit = valueOf<PrintFit>(scaling_);
    s.printGridlines = gridlines_->isChecked();
    return s;
}

}  // namespace qz
