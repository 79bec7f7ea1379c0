// Shaped cell texts kept between frames. Shaping a text is most of what a
// frame costs, and a scroll step shows almost the same texts as the frame
// before it, so each (text, font) pair is shaped once and then drawn from
// its glyph runs.
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QString>
#include <vector>

namespace qz::grid {

class TextCache {
public:
    static constexpr int kLimit = 20000;

    // A font's id for this cache (fonts are kept for the cache's life, up to a limit).
    int fontId(const QFont& font);
    void clear();
    // Changes whenever font ids are given out afresh.
    int generation() const { return generation_; }
    const QFont& font(int id) const { return fonts_[static_cast<std::size_t>(id)].font; }
    qreal ascent(int id) const { return fonts_[static_cast<std::size_t>(id)].ascent; }
    qreal descent(int id) const { return fonts_[static_cast<std::size_t>(id)].descent; }

    struct Shaped {
        QList<QGlyphRun> runs;
        qreal width = 0;
    };
    const Shaped& shaped(const QString& text, int fontId);

private:
    struct FontEntry {
        QFont font;
        qreal ascent = 0, descent = 0;
    };
    std::vector<FontEntry> fonts_;
    QHash<QPair<QString, int>, Shaped> texts_;
    int generation_ = 0;
};

}  // namespace qz::grid
