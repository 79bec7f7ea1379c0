// The general prompt: a heading, one labelled text field prefilled and fully
// selected, "Cancel" and a confirm button ("OK" unless named). Enter
// confirms, Escape cancels. The dialog closes before the answer is handed on.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "window/appearance/swatch_grid.h"
#include "window/dialogs/dialog_frame.h"

class QLineEdit;

namespace qz {

struct PromptRequest {
    QString title;
    QString label;
    QString initial;
    QString confirmLabel = QStringLiteral("OK");
    // A colour prompt: swatches above the field; choosing one confirms with it.
    std::vector<SwatchRow> swatches = {};
};

// How a command asks for a line of text; nothing means cancelled. Tests
// substitute their own answers.
using PromptFn = std::function<void(const PromptRequest&, std::function<void(std::optional<QString>)>)>;

class PromptDialog : public DialogFrame {
    Q_OBJECT
public:
    PromptDialog(QWidget* parent, const PromptRequest& request);
    QLineEdit* field() const { return field_; }
    SwatchGrid* swatchGrid() const { return swatches_; }

    static PromptDialog* ask(QWidget* parent, const PromptRequest& request,
                             std::function<void(std::optional<QString>)> done);

private:
    QLineEdit* field_;
    SwatchGrid* swatches_ = nullptr;
};

// A PromptFn showing PromptDialog over `parent`.
PromptFn dialogPrompter(QWidget* parent);

}  // namespace qz
