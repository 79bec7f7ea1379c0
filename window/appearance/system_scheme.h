// The operating system's light or dark preference, with change notifications.
// On Linux it is read from the desktop portal's `color-scheme` setting (what
// GNOME, KDE and others publish); elsewhere, or without a portal, from Qt.
#pragma once

#include <QObject>
#include <memory>

namespace qz {

class SystemColorScheme : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool prefersDark() const = 0;

    // The best source on this system; one per window, living as long as it.
    static std::unique_ptr<SystemColorScheme> create();

signals:
    void changed(bool prefersDark);
};

// A source whose preference is set by hand (tests, or a forced choice).
class FixedColorScheme : public SystemColorScheme {
    Q_OBJECT
public:
    explicit FixedColorScheme(bool dark = false) : dark_(dark) {}
    bool prefersDark() const override { return dark_; }
    void setPrefersDark(bool dark) {
        if (dark == dark_) return;
        dark_ = dark;
        emit changed(dark);
    }

private:
    bool dark_;
};

}  // namespace qz
