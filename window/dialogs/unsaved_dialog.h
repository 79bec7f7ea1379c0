// The "Unsaved changes" question asked before the document is replaced or
// closed: "Save" (filled, focused), "Don't Save" and "Cancel". The scrim does
// not dismiss it; closing it any other way (Escape) counts as Cancel, which
// keeps the document.
#pragma once

#include <functional>

#include "window/controller/document_controller.h"
#include "window/dialogs/dialog_frame.h"

class QPushButton;

namespace qz {

class UnsavedDialog : public DialogFrame {
    Q_OBJECT
public:
    UnsavedDialog(QWidget* parent, const QString& question);
    QPushButton* saveButton() const { return save_; }
    QPushButton* dontSaveButton() const { return dontSave_; }
    QPushButton* cancelButton() const { return cancel_; }
    UnsavedAnswer answer() const { return answer_; }

    // Shows the question over `parent` and reports the answer once; the
    // dialog deletes itself afterwards.
    static UnsavedDialog* ask(QWidget* parent, const QString& question, std::function<void(UnsavedAnswer)> done);

private:
    QPushButton* save_;
    QPushButton* dontSave_;
    QPushButton* cancel_;
    UnsavedAnswer answer_ = UnsavedAnswer::Cancel;
};

}  // namespace qz
