// One window's appearance: the chosen appearance (light, dark or system), the
// palette, and the effective theme, kept in the view-preference store and
// re-applied live when the operating system's preference changes.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "window/appearance/palettes.h"
#include "window/appearance/system_scheme.h"
#include "window/prefs/pref_store.h"

namespace qz {

class Appearance : public QObject {
    Q_OBJECT
public:
    // Reads the stored choice and palette; `system` follows `scheme`.
    Appearance(std::shared_ptr<PrefStore> store, std::unique_ptr<SystemColorScheme> scheme, QObject* parent = nullptr);
    ~Appearance() override;

    // Stored texts read as the choices they name; anything else is the default.
    static QString readAppearance(const std::optional<QString>& stored);  // light, dark, system
    static QString readPalette(const std::optional<QString>& stored);

    QString appearance() const { return appearance_; }
    QString palette() const { return palette_; }
    Theme theme() const;
    QString themeName() const { return theme() == Theme::Dark ? QStringLiteral("dark") : QStringLiteral("light"); }
    ThemeVars vars() const { return themeVars(palette_, theme()); }

    // Ignored for values other than light, dark and system.
    void setAppearance(const QString& choice);
    // Ignored for ids that are not one of the seven palettes.
    void setPalette(const QString& id);

signals:
    void changed();
    // The user's stored choice of appearance or palette changed.
    void choiceChanged();

private:
    std::shared_ptr<PrefStore> store_;
    std::unique_ptr<SystemColorScheme> scheme_;
    QString appearance_;
    QString palette_;
};

}  // namespace qz
