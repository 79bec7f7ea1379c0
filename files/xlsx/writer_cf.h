// Conditional formats written into worksheet parts. Rules the part already
// holds are kept as written (colour scales, data bars and formulas the model
// only knows as "other" included), under the ranges the model now gives
// them; rules added in the window are written new with differential formats
// for the styles part. Internal to the writer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/model/workbook.h"

namespace qz {

struct CfPlan {
    bool rewrite = false;  // the part's conditional formats must be replaced
    std::vector<DxfStyle> newDxfs;  // to append to the styles part, in order
    std::string xml;                // with "\x01N\x02" placeholders for new dxf N
};

// `sourceRules` are the part's rules as the reader reads them (sorted by
// priority); `sourceDxfs` the styles part's differential formats (reused
// when a new rule's format is already there).
// For a new part (`newPart`), `part` is the one the sheet was copied from,
// whose rules are reused as written.
CfPlan planConditionalFormats(std::string_view part, const std::vector<ConditionalFormat>& sourceRules,
                              const Sheet& sheet, const std::vector<DxfStyle>& sourceDxfs, bool newPart = false);

// The plan's elements with new differential formats numbered from firstId.
std::string conditionalFormattingXml(const CfPlan& plan, int firstId);

// Replaces every conditionalFormatting child of the worksheet root with
// `xml` (already in the part's prefix), placed where the first one stood or
// at its place in the child order.
std::string replaceConditionalFormats(std::string_view part, const std::string& xml);

}  // namespace qz
