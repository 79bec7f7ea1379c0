/*
 * Wraps an optional QSettings object as a small text key-value store. The three factories choose
 * what backs it: the per-user INI file under the application identifier, one given INI file, or
 * nothing at all. Every read and write first checks usable(), so a missing or failing store
 * returns no value and drops writes. Each change is synced at once.
 */
#include "window/prefs/pref_store.h"

#include <QSettings>

#include "window/host/app_config.h"

namespace qz {

std::shared_ptr<PrefStore> PrefStore::forUser() {
    return std::make_shared<PrefStore>(std::make_unique<QSettings>(
        QSettings::IniFormat, QSettings::UserScope, QString::fromLatin1(app::kIdentifier), QStringLiteral("view")));
}

std::shared_ptr<PrefStore> PrefStore::atPath(const QString& iniPath) {
    return std::make_shared<PrefStore>(std::make_unique<QSettings>(iniPath, QSettings::IniFormat));
}

std::shared_ptr<PrefStore> PrefStore::unavailable() { return std::make_shared<PrefStore>(nullptr); }

PrefStore::PrefStore(std::unique_ptr<QSettings> settings) : settings_(std::move(settings)) {}
PrefStore::~PrefStore() = default;

// A null settings object, as unavailable() makes, fails the first test, so status() is never
// called on it.
bool PrefStore::usable() const { return settings_ && settings_->status() != QSettings::AccessError; }

std::optional<QString> PrefStore::get(const QString& key) const {
    if (!usable()) return std::nullopt;
    const QVariant v = settings_->value(key);
    // An absent key gives an invalid QVariant and reads as no value, not as an empty text.
    if (!v.isValid()) return std::nullopt;
    return v.toString();
}

void PrefStore::set(const QString& key, const QString& value) {
    if (!usable()) return;
    settings_->setValue(key, value);
    // Syncing right after each change writes it to the file now, not at some later flush.
    settings_->sync();
}

void PrefStore::remove(const QString& key) {
    if (!usable()) return;
    settings_->remove(key);
    settings_->sync();
}

}  // namespace qz
