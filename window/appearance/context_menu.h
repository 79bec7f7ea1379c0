// The context-menu panel: items with right-aligned shortcut texts,
// separators, and submenus opening beside their entry on hover. It floats
// inside the window (8 px from its edges) and closes on Escape, a press
// outside it, or any scrolling.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "window/appearance/palettes.h"

namespace qz {

struct ContextMenuEntry {
    enum class Kind { Item, Separator, Submenu };
    Kind kind = Kind::Item;
    QString id;
    QString label;
    QString shortcut;  // items only
    bool disabled = false;
    std::vector<ContextMenuEntry> children;  // submenus only
    std::function<void()> action;            // items only

    static ContextMenuEntry item(QString id, QString label, std::function<void()> action, QString shortcut = {},
                                 bool disabled = false);
    static ContextMenuEntry separator();
    static ContextMenuEntry submenu(QString id, QString label, std::vector<ContextMenuEntry> children,
                                    bool disabled = false);
};

class ContextMenuPanel : public QWidget {
    Q_OBJECT
public:
    // Opens a menu in `window` at `at` (window coordinates); it deletes itself when closed.
    static ContextMenuPanel* popup(QWidget* window, std::vector<ContextMenuEntry> entries, QPoint at,
                                  const ThemeVars& vars);

    // The rectangle of entry `index` (panel coordinates).
    QRect entryRect(int index) const;
    ContextMenuPanel* openSubmenu() const { return submenu_; }
    // Closes this menu and every panel of it.
    void closeAll();

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ContextMenuPanel(QWidget* window, std::vector<ContextMenuEntry> entries, const ThemeVars& vars,
                     ContextMenuPanel* parentPanel);
    void layoutEntries();
    int entryAt(QPoint pos) const;
    void showSubmenu(int index);
    void hideSubmenu();
    ContextMenuPanel* root();
    bool containsGlobal(QPoint global) const;  // this panel or any open submenu

    QWidget* window_;
    std::vector<ContextMenuEntry> entries_;
    std::vector<QRect> rects_;
    ThemeVars vars_;
    ContextMenuPanel* parentPanel_;
    QPointer<ContextMenuPanel> submenu_;
    int submenuIndex_ = -1;
    int hover_ = -1;
    bool closing_ = false;
};

}  // namespace qz
