/*
 * Picks and runs a source of the system's light or dark preference. When built with D-Bus support,
 * create tries the desktop portal on the session bus first. It falls back to the Qt-based source
 * when D-Bus support is absent, the bus is unreachable or the setting cannot be read. Both sources
 * cache the preference in dark_, answer prefersDark from that cache and emit changed only when a
 * new reading differs from it.
 */
#include "window/appearance/system_scheme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QStyleHints>
#include <optional>

#ifdef QZ_HAVE_DBUS
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#endif

namespace qz {

namespace {

// Follows Qt's view of the platform: the colour scheme hint where Qt offers
// it, else whether the platform palette's window colour is dark.
class QtColorScheme : public SystemColorScheme {
public:
    QtColorScheme() {
        dark_ = read();
        qApp->installEventFilter(this);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
        // On Qt 6.5 and later the scheme-hint signal is a second trigger; refresh ignores readings
        // that do not change the value, so the two routes never double-emit.
        connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this, [this] { refresh(); });
#endif
    }
    bool prefersDark() const override { return dark_; }

protected:
    // Watches every application event but acts only on palette and theme changes to the
    // application object itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange))
            refresh();
        // Returning false lets every event continue to its normal receivers.
        return false;
    }

private:
    static bool read() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
        const auto scheme = QGuiApplication::styleHints()->colorScheme();
        // An Unknown scheme falls through to the palette comparison.
        if (scheme != Qt::ColorScheme::Unknown) return scheme == Qt::ColorScheme::Dark;
#endif
        const QPalette pal = QGuiApplication::palette();
        // A window background that is less light than the window text counts as dark: lightness 30
        // against 220 reads as dark.
        return pal.color(QPalette::Window).lightness() < pal.color(QPalette::WindowText).lightness();
    }
    void refresh() {
        const bool now = read();
        if (now == dark_) return;
        dark_ = now;
        emit changed(now);
    }
    bool dark_ = false;
};

#ifdef QZ_HAVE_DBUS
const char* const kPortalService = "org.freedesktop.portal.Desktop";
const char* const kPortalPath = "/org/freedesktop/portal/desktop";
const char* const kSettingsInterface = "org.freedesktop.portal.Settings";

// The portal answers a variant, which older portals wrap in a second variant.
std::optional<uint> schemeValue(QVariant v) {
    // Peels off at most three layers, each either a QDBusVariant or a raw QDBusArgument holding
    // one, and stops at the first value that is neither.
    for (int depth = 0; depth < 3; ++depth) {
        if (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>()) {
            v = v.value<QDBusVariant>().variant();
            continue;
        }
        if (v.userType() == qMetaTypeId<QDBusArgument>()) {
            QDBusVariant inner;
            v.value<QDBusArgument>() >> inner;
            v = inner.variant();
            continue;
        }
        break;
    }
    bool ok = false;
    const uint value = v.toUInt(&ok);
    // A value that does not convert to an unsigned number gives nullopt, which callers treat as no
    // answer.
    if (!ok) return std::nullopt;
    return value;
}

// `color-scheme` of the `org.freedesktop.appearance` namespace: 1 prefers dark,
// 2 prefers light, 0 no preference.
class PortalColorScheme : public SystemColorScheme {
    Q_OBJECT
public:
    static std::unique_ptr<PortalColorScheme> tryCreate() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) return nullptr;
        // ReadOne is tried first, then the older Read method; if both fail, create uses the Qt
        // source instead.
        auto value = read(bus, "ReadOne");
        if (!value) value = read(bus, "Read");
        if (!value) return nullptr;
        // Only 1 counts as dark; 0 (no preference) and 2 both read as light.
        auto source = std::unique_ptr<PortalColorScheme>(new PortalColorScheme(*value == 1));
        // The old-style SLOT string needs this Q_OBJECT class, whose moc output is included at the
        // end of the file.
        bus.connect(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                    QString::fromLatin1(kSettingsInterface), QStringLiteral("SettingChanged"), source.get(),
                    SLOT(onSettingChanged(QString, QString, QDBusVariant)));
        return source;
    }
    bool prefersDark() const override { return dark_; }

private slots:
    void onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value) {
        // The portal broadcasts every setting change; only the appearance namespace's color-scheme
        // key matters here.
        if (ns != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme")) return;
        const auto v = schemeValue(value.variant());
        if (!v) return;
        const bool now = *v == 1;
        if (now == dark_) return;
        dark_ = now;
        emit changed(now);
    }

private:
    explicit PortalColorScheme(bool dark) : dark_(dark) {}
    static std::optional<uint> read(QDBusConnection& bus, const char* method) {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kPortalService),
                                                           QString::fromLatin1(kPortalPath),
                                                           QString::fromLatin1(kSettingsInterface),
                                                           QString::fromLatin1(method));
        call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
        // Blocks for at most 1000 ms per call, so an unresponsive portal can delay creation by up
        // to about two seconds across both methods.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
        // Error replies and replies without arguments count as no answer.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
        return schemeValue(reply.arguments().first());
    }
    bool dark_;
};
#endif

}  // namespace

std::unique_ptr<SystemColorScheme> SystemColorScheme::create() {
#ifdef QZ_HAVE_DBUS
    if (auto portal = PortalColorScheme::tryCreate()) return portal;
#endif
    return std::make_unique<QtColorScheme>();
}

}  // namespace qz

#include "system_scheme.moc"
