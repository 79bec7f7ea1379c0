// Page setup: paper, orientation, scaling and gridlines, starting from the
// sheet's stored setup; "Print" hands the chosen setup on.
#pragma once

#include "engine/model/workbook.h"
#include "window/dialogs/dialog_frame.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace qz {

class PageSetupDialog : public DialogFrame {
    Q_OBJECT
public:
    PageSetupDialog(QWidget* parent, const PageSetup& initial);

    QComboBox* paperList() const { return paper_; }
    QComboBox* orientationList() const { return orientation_; }
    QComboBox* scalingList() const { return scaling_; }
    QCheckBox* gridlinesBox() const { return gridlines_; }
    QPushButton* printButton() const { return print_; }
    // The initial setup with the chosen paper, orientation, scaling and gridlines.
    PageSetup chosen() const;

signals:
    // After the dialog closed.
    void printRequested(const qz::PageSetup& setup);

private:
    PageSetup initial_;
    QComboBox* paper_;
    QComboBox* orientation_;
    QComboBox* scaling_;
    QCheckBox* gridlines_;
    QPushButton* print_;
};

}  // namespace qz
