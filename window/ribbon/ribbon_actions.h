// What the ribbon's controls run (the window's commands, or a list's choice)
// and the states it shows:
// pressed, enabled, the current text of its lists and their choices.
#pragma once

#include <QColor>
#include <QString>
#include <vector>

#include "window/controller/document_controller.h"
#include "window/ribbon/format_commands.h"

namespace qz {

struct RibbonChoice {
    QString label;
    QString arg;      // handed to run() with the list's id
    QString font;     // the face a font entry is drawn in
    bool current = false;
};

class RibbonActions {
public:
    RibbonActions(DocumentController& controller, FormatCommands& format);

    // A button runs its command; a list (a chooser) runs with the chosen entry's arg.
    void run(const QString& id, const QString& arg = {});
    // The lists whose entries carry an argument; every other control is a command.
    static bool isChooser(const QString& id);
    bool pressed(const QString& id) const;
    bool enabled(const QString& id) const;
    // The text a list shows: the active font, size or number format ("Custom" when none matches).
    QString currentText(const QString& id) const;
    std::vector<RibbonChoice> choices(const QString& id) const;
    // The font colour bar and the fill patch (white when there is no fill).
    QColor swatchColor(const QString& id) const;

private:
    DocumentController& c_;
    FormatCommands& f_;
};

}  // namespace qz
