// Writing the styles part: a complete part for a new package, or entries
// appended to a source package's part as text (everything else byte for byte).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/model/workbook.h"

namespace qz {

// "#RRGGBB" -> "FFRRGGBB"; 8 digits stay; anything else "FF000000".
std::string argbColor(std::string_view colour);

// A complete styles part for the workbook's style table (one xf per style,
// in table order), with `dxfs` as its differential formats when not empty.
std::string stylesXml(const Workbook& wb, const std::vector<DxfStyle>& dxfs = {});

// The source styles part with the styles beyond its cellXfs appended.
std::string appendStyles(std::string_view sourceText, const Workbook& wb);

// The source styles part with `dxfs` appended to its differential formats;
// `firstId` receives the id of the first appended one.
std::string appendDxfs(std::string_view sourceText, const std::vector<DxfStyle>& dxfs, int& firstId);

// One `dxf` element.
std::string dxfXml(const DxfStyle& dxf);

}  // namespace qz
