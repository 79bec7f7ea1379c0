/*
 * Keeps a table of fonts with their metrics, and a hash of shaped texts keyed by text and font id.
 * fontId must come before shaped, because shaped lays out with font(id). Clearing the fonts also
 * clears the texts and bumps the generation, so callers can tell that older ids are stale.
 */
#include "window/grid/text_cache.h"

#include <QFontMetricsF>
#include <QTextLayout>

namespace qz::grid {

int TextCache::fontId(const QFont& font) {
    for (std::size_t i = 0; i < fonts_.size(); ++i)
        if (fonts_[i].font == font) return static_cast<int>(i);
    if (fonts_.size() >= 256) {
        // Ids index the text table: both start over together.
        fonts_.clear();
        texts_.clear();
        ++generation_;
    }
    const QFontMetricsF metrics(font);
    fonts_.push_back({font, metrics.ascent(), metrics.descent()});
    return static_cast<int>(fonts_.size()) - 1;
}

void TextCache::clear() {
    fonts_.clear();
    texts_.clear();
    ++generation_;
}

const TextCache::Shaped& TextCache::shaped(const QString& text, int id) {
    const auto key = qMakePair(text, id);
    auto it = texts_.constFind(key);
    if (it != texts_.constEnd()) return *it;
    // When the hash is full, every shaped text is dropped at once.
    if (texts_.size() >= kLimit) texts_.clear();
    QTextLayout layout(text, font(id));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // One line with a huge width keeps the text unwrapped, so its natural width is the whole
    // text's width.
    if (line.isValid()) line.setLineWidth(1e9);
    layout.endLayout();
    Shaped s;
    s.runs = layout.glyphRuns();
    s.width = line.isValid() ? line.naturalTextWidth() : 0;
    return *texts_.insert(key, std::move(s));
}

}  // namespace qz::grid
