// The window's own view preferences read from and written to the store:
// zoom override, window geometry and banded rows. Unreadable values count as
// absent.
#pragma once

#include <QString>
#include <optional>

#include "window/prefs/pref_store.h"

namespace qz::prefs {

inline const QString kZoom = QStringLiteral("cellvane.zoom");
inline const QString kWindow = QStringLiteral("cellvane.window");
inline const QString kBandedRows = QStringLiteral("cellvane.bandedRows");
inline const QString kAppearance = QStringLiteral("cellvane.appearance");
inline const QString kPalette = QStringLiteral("cellvane.palette");

inline constexpr double kMinZoom = 0.25, kMaxZoom = 2.0;

// A stored number, or a record with a numeric `zoom`; 0 or unreadable is none.
// A stored value outside 25 %…200 % is brought inside it.
std::optional<double> readZoom(const PrefStore& store);
void storeZoom(PrefStore& store, double zoom);

struct WindowGeometry {
    double width = 0, height = 0;
    std::optional<double> x, y;
    bool operator==(const WindowGeometry&) const = default;
};
// Only a record with width ≥ 400 and height ≥ 300; x and y when both are finite numbers.
std::optional<WindowGeometry> readWindowGeometry(const PrefStore& store);
void storeWindowGeometry(PrefStore& store, const WindowGeometry& geometry);

bool readBandedRows(const PrefStore& store);
void storeBandedRows(PrefStore& store, bool on);

}  // namespace qz::prefs
