// The functions offered while a formula is typed, in the order they are
// offered, with the hint shown beside each; and which of them match the name
// being typed before the caret.
#pragma once

#include <QString>
#include <vector>

namespace qz {

struct CatalogueEntry {
    QString name;
    QString hint;
};

// Only functions the evaluator knows are offered.
const std::vector<CatalogueEntry>& functionCatalogue();

inline constexpr int kMaxSuggestions = 8;

struct Suggestions {
    int start = 0, end = 0;  // the typed name's offsets (UTF-16 units)
    std::vector<CatalogueEntry> entries;  // at most kMaxSuggestions
    bool active() const { return !entries.empty(); }
};

// Entries whose name starts with the name typed just before the caret, when
// the text is a formula and the name is not directly after a quote.
Suggestions suggestionsAt(const QString& text, int caret);

}  // namespace qz
