// What the bot tools may do with a window: read its open workbook, hand it a
// changed copy as one undoable step, open a new unsaved workbook in it, and
// read or write other workbook files (backing a file up before overwriting
// it). The window implements it (window/documents); tests substitute their
// own. Every operation reads the window's state at the moment it runs.
//
// readWorkbook, writeWorkbook, listFiles, exists and roots touch no widget
// and no window state, so callers may run them off the interface thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/workbook.h"

namespace qz {

// The window's open workbook at one moment.
struct OpenWorkbook {
    Workbook wb;                      // a copy (cheap: it shares its storage)
    std::optional<std::string> path;  // none while it has never been saved
    std::string name;                 // "Untitled.xlsx" when it has none
    bool dirty = false;
    int activeSheet = 0;
};

class BotDocumentAdapter {
public:
    virtual ~BotDocumentAdapter() = default;

    // Nothing when no workbook is open.
    virtual std::optional<OpenWorkbook> open() = 0;
    // The user paused bot edits for the open, saved workbook.
    virtual bool held() = 0;
    // `wb` is already changed and recalculated. Makes it current as one undo
    // step; when the window's workbook had a path and no unsaved changes, it
    // is saved at once (after a backup copy). Answers whether it was saved.
    // Throws std::exception with the user-facing text when the save failed;
    // the window then keeps the workbook it had.
    virtual bool applyLive(Workbook wb, const std::string& description) = 0;
    // Refused (false, nothing changes) while the open workbook is dirty.
    virtual bool openUnsaved(Workbook wb) = 0;

    // The shared-apps folders; empty when there are none or they cannot be read.
    virtual std::vector<std::string> roots() = 0;
    // Files under `root` whose names end with `ext`; empty on failure.
    virtual std::vector<std::string> listFiles(const std::string& root, const std::string& ext, bool recursive,
                                               std::uint64_t limit) = 0;
    // A .csv path becomes a one-sheet workbook; anything else is read as a
    // package and recalculated. Throws std::exception with the reason.
    virtual Workbook readWorkbook(const std::string& path) = 0;
    // Backs the existing file up, then writes (.csv as text, else a package).
    // Throws std::exception with the reason; when the backup fails the file
    // is not written.
    virtual void writeWorkbook(const std::string& path, Workbook wb) = 0;
    virtual bool exists(const std::string& path) = 0;
};

}  // namespace qz
