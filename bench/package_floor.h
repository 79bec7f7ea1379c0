// The floor a package read is measured against: every part inflated and
// parsed into a DOM, nothing more.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "files/xlsx/package.h"
#include "files/xlsx/xmlread.h"

namespace qz::bench {

inline std::size_t inflateAndParse(const std::shared_ptr<const std::string>& bytes) {
    Package pkg(bytes);
    std::size_t nodes = 0;
    for (const std::string& name : pkg.names()) {
        auto text = pkg.readPart(name);
        pugi::xml_document doc;
        xml::parseInPlace(doc, *text);
        nodes += doc.first_child() ? 1 : 0;
    }
    return nodes;
}

}  // namespace qz::bench
