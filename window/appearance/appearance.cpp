/*
 * Holds one window's appearance choice and palette, read from the preference store when
 * constructed, with missing or unknown stored texts replaced by "system" and the default palette.
 * Each setter writes any valid value to the store before comparing it, so repeating the current
 * value is still saved but raises no signal. A real change emits choiceChanged and then changed.
 * The theme is worked out on every call, and while the choice is "system" a change in the system
 * scheme emits changed alone.
 */
#include "window/appearance/appearance.h"

#include "window/prefs/view_prefs.h"

namespace qz {

namespace {
bool isChoice(const QString& s) { return s == "light" || s == "dark" || s == "system"; }
}  // namespace

Appearance::Appearance(std::shared_ptr<PrefStore> store, std::unique_ptr<SystemColorScheme> scheme, QObject* parent)
    : QObject(parent), store_(std::move(store)), scheme_(std::move(scheme)) {
    appearance_ = readAppearance(store_->get(prefs::kAppearance));
    palette_ = readPalette(store_->get(prefs::kPalette));
    connect(scheme_.get(), &SystemColorScheme::changed, this, [this] {
        if (appearance_ == QLatin1String("system")) emit changed();
    });
}

Appearance::~Appearance() = default;

QString Appearance::readAppearance(const std::optional<QString>& stored) {
    return stored && isChoice(*stored) ? *stored : QStringLiteral("system");
}

QString Appearance::readPalette(const std::optional<QString>& stored) {
    return stored && findPalette(*stored) ? *stored : kDefaultPalette;
}

Theme Appearance::theme() const {
    if (appearance_ == QLatin1String("dark")) return Theme::Dark;
    if (appearance_ == QLatin1String("light")) return Theme::Light;
    // Only "system" reaches here, because readAppearance and setAppearance admit no other text, so
    // the system scheme decides.
    return scheme_->prefersDark() ? Theme::Dark : Theme::Light;
}

void Appearance::setAppearance(const QString& choice) {
    if (!isChoice(choice)) return;
    store_->set(prefs::kAppearance, choice);
    if (choice == appearance_) return;
    appearance_ = choice;
    emit choiceChanged();
    emit changed();
}

void Appearance::setPalette(const QString& id) {
    if (!findPalette(id)) return;
    store_->set(prefs::kPalette, id);
    if (id == palette_) return;
    palette_ = id;
    emit choiceChanged();
    emit changed();
}

}  // namespace qz
