// One window's commands, one record each: id, text, shortcut, enabled state
// and handler. The native menu shows each command's QAction; the ribbon,
// the keys and the context menus run and read them by id.
#pragma once

#include <QAction>
#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace qz {

class CommandRegistry : public QObject {
    Q_OBJECT
public:
    // `sheetOpen` answers whether a sheet is open (commands needing one do
    // nothing otherwise); `report` shows why an unavailable command did nothing.
    CommandRegistry(std::function<bool()> sheetOpen, std::function<void(const QString&)> report,
                    QObject* parent = nullptr);

    // Gives `id` its handler (replacing any earlier one). Ids outside the
    // catalogue are created with `text`; `needsSheet` adds to the catalogue's rule.
    void define(const QString& id, std::function<void()> run, const QString& text = {}, bool needsSheet = false);
    // A command whose feature is not built yet: disabled, its tooltip says so,
    // and running it shows `reason` instead of doing nothing in silence.
    void defineUnavailable(const QString& id, const QString& reason);
    // Keeps the command's enabled state to `enabled`, re-read by refresh().
    void setEnabledWhen(const QString& id, std::function<bool()> enabled);
    void refresh();

    // Runs `id` when it has a handler, is enabled and has its sheet; answers whether it ran.
    bool run(const QString& id);
    // Whether running `id` reaches anything: a handler, or the note of an unavailable feature.
    bool reachesHandler(const QString& id) const;
    bool isEnabled(const QString& id) const;
    bool needsSheet(const QString& id) const;
    // The tooltip of an unavailable command; empty otherwise.
    QString unavailableReason(const QString& id) const;
    QString text(const QString& id) const;
    // The shortcut in the platform's own form; empty without one.
    QString shortcutText(const QString& id) const;
    QStringList ids() const { return order_; }
    // The command as a QAction (made on first use; needs the application
    // object): its trigger runs the command. Null for an unknown id.
    QAction* action(const QString& id);

private:
    struct Entry {
        QString text;
        QKeySequence shortcut;
        std::function<void()> run;
        std::function<bool()> enabled;
        QString unavailable;
        bool needsSheet = false;
        QAction* action = nullptr;
    };
    Entry& ensure(const QString& id, const QString& text);
    void sync(const Entry& e);

    std::function<bool()> sheetOpen_;
    std::function<void(const QString&)> report_;
    QHash<QString, Entry> entries_;
    QStringList order_;
};

}  // namespace qz
