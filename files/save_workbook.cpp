// Saving a workbook: write the package, read it back, then put it in place.
#include "engine/model/file_paths.h"
#include "engine/model/ascii_case.h"
#include "files/save.h"
#include "files/xlsx/package.h"
#include "files/xlsx/reader.h"
#include "files/xlsx/sheet_data.h"
#include "files/xlsx/writer.h"

#include <set>
#include <system_error>

namespace qz {

namespace {

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && ascii::equalsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

bool isXmlPart(std::string_view name) {
    return endsWithIgnoringCase(name, ".xml") || endsWithIgnoringCase(name, ".rels") ||
           endsWithIgnoringCase(name, ".vml");
}

[[noreturn]] void unreadable() { throw SaveError(kUnreadableSaveMessage); }

// An entry's bytes, or nothing when they do not inflate (bad data, CRC).
std::optional<std::string> readOrDamaged(const Package& pkg, const std::string& name) {
    try {
        return pkg.readBytes(name);
    } catch (const XlsxError&) {
        return std::nullopt;
    }
}

bool sameText(const Package& original, const Package& written, const std::string& name) {
    const auto a = original.infoOf(name), b = written.infoOf(name);
    return a && b && a->crc == b->crc && a->size == b->size;
}

}  // namespace

bool keepsMacros(const std::string& targetPath, const std::string& workbookName) {
    if (endsWithIgnoringCase(targetPath, ".xlsm")) return true;
    return endsWithIgnoringCase(workbookName, ".xlsm") && !endsWithIgnoringCase(targetPath, ".xlsx");
}

void checkSavedPackage(std::shared_ptr<const std::string> bytes, const Workbook& expected,
                       const std::shared_ptr<const std::string>& source) {
    try {
        Package written(bytes);
        std::optional<Package> original;
        if (source) {
            try {
                original.emplace(source);
            } catch (const XlsxError&) {
                // not an archive: every part of the new one was written
            }
        }
        // The parts this save wrote. Copied as it was, damage and all, or
        // written again with the same text (stored anew), a part is not
        // judged: the checksum and size of the text tell it without inflating.
        std::set<std::string> judged;
        for (const std::string& name : written.names())
            if (isXmlPart(name) && !(original && sameText(*original, written, name))) judged.insert(name);
        // Read as an open would, counting the cells instead of keeping a
        // second copy of every one; the sheets it reads are judged as they
        // are read, the other parts after.
        std::vector<std::size_t> cells;
        const Workbook reread = readXlsxCounting(std::move(bytes), expected.name, cells, &judged);
        for (const std::string& name : judged) {
            std::optional<std::string> text = readOrDamaged(written, name);
            if (!text) unreadable();
            if (text->empty()) continue;  // an empty part is what some programs write; the reader skips it
            if (text->starts_with("\xEF\xBB\xBF")) text->erase(0, 3);
            if (!wellFormedInPieces(*text)) unreadable();
        }
        if (reread.sheetCount() != expected.sheetCount() || cells.size() != reread.sheetCount()) unreadable();
        for (std::size_t i = 0; i < reread.sheetCount(); ++i) {
            const Sheet& sheet = expected.sheet(i);
            // A cell left with nothing in it (content cleared) is not
            // written, while an empty one the package held stays: every cell
            // with content reads back, and no cell the model lacks.
            std::size_t withContent = 0;
            for (const Cell& c : sheet.cells) withContent += c.hasFormula() || c.styleId != 0 || !c.value.isBlank();
            if (reread.sheet(i).name != sheet.name || cells[i] < withContent || cells[i] > sheet.cells.size()) unreadable();
        }
    } catch (const SaveError&) {
        throw;
    } catch (const std::exception&) {
        unreadable();
    }
}

void saveWorkbook(Workbook& wb, const std::string& path, const SaveOptions& options) {
    // The copy is written, so a failure leaves the workbook exactly as it was.
    Workbook saved = cloneWorkbook(wb);
    const bool keepMacros = options.keepMacros.value_or(keepsMacros(path, wb.name));
    std::shared_ptr<const std::string> bytes;
    if (options.write) {
        bytes = std::make_shared<const std::string>(writeXlsx(saved, keepMacros));
        checkSavedPackage(bytes, saved, wb.sourceBytes);
        options.write(path, *bytes);
    } else {
        // The archive goes to the temporary file as it is produced; what
        // reached the disk is read back once, checked, and becomes the
        // workbook's source for the next save.
        const auto write = [&](int fd) {
            FileOutput out(fd);
            try {
                writeXlsxTo(saved, out, keepMacros);
            } catch (const XlsxError&) {
                if (out.error()) throw std::system_error(out.error(), std::generic_category());
                throw;
            }
        };
        saveFileAtomically(path, write, [&](std::string written) {
            bytes = std::make_shared<const std::string>(std::move(written));
            checkSavedPackage(bytes, saved, wb.sourceBytes);
        });
    }
    saved.sourcePath = path;
    saved.name = baseName(path);
    saved.sourceBytes = std::move(bytes);
    saved.dirty = false;
    for (std::size_t i = 0; i < saved.sheetCount(); ++i) {
        if (saved.sheet(i).dirtyDrawings) saved.mutSheet(i).dirtyDrawings = false;
        bool anchors = false;
        for (const SheetChart& chart : *saved.sheet(i).charts) anchors = anchors || chart.dirtyAnchor;
        if (anchors)
            for (SheetChart& chart : saved.mutSheet(i).charts.mut()) chart.dirtyAnchor = false;
    }
    wb = std::move(saved);
}

}  // namespace qz
