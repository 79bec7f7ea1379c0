// Charts in drawing parts: moved or resized anchors rewritten in place, and
// charts added in the window written as new chart parts anchored in the
// sheet's drawing. Internal to the writer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/model/workbook.h"

namespace qz {

// The drawing text with the anchors of charts marked dirtyAnchor (and
// holding an anchorIndex) set from their from/to; everything else stays.
std::string rewriteDrawingAnchors(std::string_view drawingText, const std::vector<SheetChart>& charts,
                                  const Sheet& sheet);

// A chart part with each series' title, category and value references set
// to the model's where they differ (a renamed sheet, moved rows); the rest
// of the part stays as written.
std::string rewriteChartSeries(std::string_view chartText, const SheetChart& chart, const ThemeColors& theme);

// A chart part (chartSpace) for a chart added in the window.
std::string chartPartXml(const SheetChart& chart);

// A two-cell anchor holding a chart frame that points at relationship
// `chartRelId`; `frameId` must be unique among the drawing's shapes.
std::string chartAnchorXml(const SheetChart& chart, const std::string& chartRelId, int frameId,
                           std::string_view drawingPrefix);

// A drawing part holding the given anchors (made by chartAnchorXml with the
// prefix "xdr").
std::string newDrawingXml(const std::string& anchors);

// Appends anchors to a drawing part; returns the number of anchors it held
// before (so the first appended one has that anchorIndex).
std::string appendAnchors(std::string_view drawingText, const std::string& anchors, int& anchorsBefore);

// The prefix of the drawing root ("xdr", or "" when unprefixed) and the next
// free shape id.
std::string drawingPrefix(std::string_view drawingText);
int nextShapeId(std::string_view drawingText);

}  // namespace qz
