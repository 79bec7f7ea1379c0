// The built-in recruiting templates: each builds a fresh one-sheet workbook
// from code (headers, example rows, formulas, styles, widths).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/model/workbook.h"

namespace qz {

struct TemplateSpec {
    std::string id;
    std::string name;
    std::string blurb;
    std::string fileName;
    std::function<Workbook()> build;  // not recalculated; the caller commits it
};

// placement, commission, goals — in that order.
const std::vector<TemplateSpec>& templateList();
const TemplateSpec* findTemplate(const std::string& id);

}  // namespace qz
