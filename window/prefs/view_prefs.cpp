/*
 * Turns the stored texts of zoom, window geometry and banded rows into checked values and back.
 * Zoom and geometry are kept as JSON, parsed without exceptions, so malformed text reads as
 * absent. Numbers must be finite to count. Banded rows is kept as the text "1" or "0".
 */
#include "window/prefs/view_prefs.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/model/numeric_text.h"

namespace qz::prefs {

namespace {

std::optional<nlohmann::json> readJson(const PrefStore& store, const QString& key) {
    const auto text = store.get(key);
    if (!text) return std::nullopt;
    // With exceptions off, bad JSON comes back as a discarded value instead of throwing.
    auto doc = nlohmann::json::parse(text->toStdString(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return std::nullopt;
    return doc;
}

std::optional<double> finiteNumber(const nlohmann::json& v) {
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

QString numberText(double v) { return QString::fromStdString(numberToText(v)); }

}  // namespace

std::optional<double> readZoom(const PrefStore& store) {
    auto doc = readJson(store, kZoom);
    if (!doc) return std::nullopt;
    // A bare number and an object with a zoom member both work. An object without zoom is passed
    // whole to finiteNumber, which is not a number, so none. Example: {"zoom":3} clamps to 2.0; 0
    // or -1 gives none.
    std::optional<double> z = doc->is_object() && doc->contains("zoom") ? finiteNumber((*doc)["zoom"]) : finiteNumber(*doc);
    if (!z || *z <= 0) return std::nullopt;
    return std::clamp(*z, kMinZoom, kMaxZoom);
}

void storeZoom(PrefStore& store, double zoom) { store.set(kZoom, numberText(zoom)); }

std::optional<WindowGeometry> readWindowGeometry(const PrefStore& store) {
    auto doc = readJson(store, kWindow);
    if (!doc || !doc->is_object()) return std::nullopt;
    auto field = [&](const char* k) { return doc->contains(k) ? finiteNumber((*doc)[k]) : std::nullopt; };
    const auto w = field("width"), h = field("height");
    // Both sizes are required. Example: 1024 by 250 is rejected as too short, and the whole record
    // is then ignored.
    if (!w || !h || *w < 400 || *h < 300) return std::nullopt;
    WindowGeometry g{*w, *h, std::nullopt, std::nullopt};
    // A position counts only when both coordinates are present and finite; a lone x is dropped.
    if (auto x = field("x"), y = field("y"); x && y) {
        g.x = x;
        g.y = y;
    }
    return g;
}

void storeWindowGeometry(PrefStore& store, const WindowGeometry& g) {
    nlohmann::json o = {{"width", g.width}, {"height", g.height}};
    if (g.x && g.y) {
        o["x"] = *g.x;
        o["y"] = *g.y;
    }
    store.set(kWindow, QString::fromStdString(o.dump()));
}

// Any text other than exactly "1", absent included, reads as off.
bool readBandedRows(const PrefStore& store) { return store.get(kBandedRows).value_or(QString()) == QLatin1String("1"); }

void storeBandedRows(PrefStore& store, bool on) { store.set(kBandedRows, on ? QStringLiteral("1") : QStringLiteral("0")); }

}  // namespace qz::prefs
