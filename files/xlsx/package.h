// A workbook package held in memory: its zip entries read on demand with
// bounded decompression, plus the path and relationship rules every part
// reader and the writer share.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// A package that cannot be read. what() is the message the window shows.
struct XlsxError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Decompression bounds. A hostile package may claim small entries and expand
// to gigabytes; reads stop at these limits whatever the zip headers say.
struct PackageLimits {
    std::uint64_t maxTotalBytes = 1ULL << 30;  // all entries read in one open
    std::uint64_t ratioCheckAbove = 1ULL << 20;  // entries smaller than this are never ratio-checked
    std::uint64_t maxRatio = 1000;               // real parts stay far below; DEFLATE tops out near 1032:1
    // Past this much output the ratio is judged while inflating, against the
    // compressed bytes consumed so far; a whole part is judged at its end. A
    // run of identical records (a million equal formats) compresses near the
    // limit for a while; a bomb keeps at it.
    std::uint64_t ratioCheckWhileInflatingAbove = 32ULL << 20;
};

inline constexpr const char* kPackageTooLargeMessage =
    "This file is too large to open: its contents expand to more than 1 GiB.";
inline constexpr const char* kPackageBombMessage =
    "This file cannot be opened: one of its parts expands far beyond any real workbook.";

// Saving: the archive could not be assembled, or an untouched part whose
// stored bytes are damaged cannot be carried over.
inline constexpr const char* kWriteFailedMessage =
    "QZ Rare could not assemble the saved workbook's zip archive. The file on disk was not changed.";
std::string damagedPartMessage(std::string_view part);
// A save refused because the workbook part's sheet list is too damaged to
// patch in step with the model.
std::string damagedSheetListMessage(std::string_view part);
// A save refused because it must add formats to a styles part too damaged to
// patch: what it appended would not read back where the reader finds styles.
std::string damagedStylesMessage(std::string_view part);
// Opening: a part the reader needs has damaged compressed data.
std::string damagedPartOpenMessage(std::string_view part);

// Receives a part's text piece by piece.
using ChunkSink = std::function<void(std::string_view chunk)>;

// Where the DEFLATE blocks of an entry's data start, noted while it is
// inflated, for a writer reusing the compressed bits around a change: the
// data as stored (a view into the package's bytes, or a copy of its own,
// kept by `owner`), each block's first bit in it with the offset of the
// block's first inflated byte, and the bit where the stream ends.
struct DeflateBlocks {
    std::string_view stored;
    std::shared_ptr<const std::string> owner;
    std::vector<std::uint64_t> bits, textOffsets;
    std::uint64_t endBit = 0, textSize = 0;
};

// Read-only view of a zip archive in memory. The bytes are shared, not copied.
// Not safe for concurrent use from several threads.
class Package {
public:
    // Throws XlsxError carrying the zip reader's own text when the bytes are
    // not a zip archive.
    explicit Package(std::shared_ptr<const std::string> bytes, PackageLimits limits = {});
    ~Package();
    Package(Package&&) noexcept;
    Package& operator=(Package&&) noexcept;
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    // Entry names in archive order.
    const std::vector<std::string>& names() const;
    // The entry name readPart would use for a path: the exact name, else the
    // name without one leading "/", else the first entry whose name folds
    // the same (foldPartName).
    std::optional<std::string> entryFor(std::string_view path) const;
    bool contains(std::string_view path) const { return entryFor(path).has_value(); }

    // The decompressed entry for a path (see entryFor) as UTF-8 text (a UTF-8
    // byte order mark is dropped), or nothing when there is no such entry.
    // Throws XlsxError when the entry is damaged or breaks the bounds.
    std::optional<std::string> readPart(std::string_view path) const;
    // The raw decompressed bytes of an entry, same rules, nothing dropped.
    // With `blocks`, a deflated entry's blocks are noted there (left empty
    // for an entry stored without compression).
    std::optional<std::string> readBytes(std::string_view path, DeflateBlocks* blocks = nullptr) const;
    // The same bytes handed to `sink` in pieces of at most a few hundred
    // kilobytes as they are inflated, so a large part is never held whole
    // here. False when there is no such entry; same bounds and failures.
    bool readChunks(std::string_view path, const ChunkSink& sink) const;
    // The same, inflating on a thread of its own a few chunks ahead of
    // `sink`, which runs on the calling thread: reading a large part costs
    // the caller little more than its own work on the text. The package is
    // not used otherwise until this returns. With `verifyChecksum`, text
    // whose checksum is not the directory's fails as damaged at its end
    // (reads otherwise leave a wrong checksum field to the XML reader).
    bool readChunksAhead(std::string_view path, const ChunkSink& sink, bool verifyChecksum = false) const;
    // What the archive's directory says of an entry (hints: reads never
    // trust them), or nothing when there is no such entry.
    struct EntryInfo {
        std::uint64_t size = 0, compressedSize = 0;  // inflated, stored
        std::uint32_t crc = 0;
        int method = 0;
        bool operator==(const EntryInfo&) const = default;
    };
    std::optional<EntryInfo> infoOf(std::string_view path) const;

    // Total bytes decompressed so far (bounded by maxTotalBytes).
    std::uint64_t bytesRead() const;
    const std::shared_ptr<const std::string>& source() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// ---- part paths and relationships ------------------------------------------

// An entry name compared as readers of the format do: letter case ignored,
// backslashes as "/", no leading "/".
std::string foldPartName(std::string_view name);

inline constexpr const char* kDefaultWorkbookPart = "xl/workbook.xml";

// Backslashes become "/"; ".." drops the previous segment; "." and empty
// segments are dropped.
std::string normalizePartPath(std::string_view path);

// A target named by the workbook's relationships: strip one leading "/" or
// "./", prefix "xl/" unless already there, then normalise.
std::string resolveWorkbookTarget(std::string_view target);

// A relationship target resolved against the folder of the part that names
// it (xl/worksheets/sheet1.xml + ../drawings/drawing1.xml →
// xl/drawings/drawing1.xml). A target starting with "/" is package-absolute.
std::string resolveRelativeTarget(std::string_view fromPart, std::string_view target);

// The relationships part of a part: xl/worksheets/sheet1.xml →
// xl/worksheets/_rels/sheet1.xml.rels.
std::string relationshipsPathFor(std::string_view partPath);

// The workbook part: the target of the package's officeDocument
// relationship (_rels/.rels) when that part exists, else xl/workbook.xml.
std::string workbookPartPath(const Package& pkg);
// A target named by the workbook's relationships: resolveWorkbookTarget for
// the usual xl/workbook.xml, else relative to the workbook part's folder.
std::string resolveFromWorkbook(std::string_view workbookPath, std::string_view target);

// A part the workbook's relationships name by type ("/styles",
// "/sharedStrings", "/theme"): the first existing target of that type, else
// `fileName` in the workbook part's folder (xl/styles.xml).
std::string workbookRelatedPart(const Package& pkg, std::string_view workbookPath, std::string_view relsText,
                                std::string_view typeSuffix, std::string_view fileName);

// Id → Target over every Relationship element anywhere in a relationships
// part (backslashes in targets become "/"); entries lacking either attribute
// are skipped. Malformed XML gives an empty map.
std::map<std::string, std::string> readRelationships(std::string_view text);

struct Relationship {
    std::string id, type, target, targetMode;
};
// Every Relationship element in document order (same skipping rule), with
// its type and target mode, for readers that need more than Id → Target.
std::vector<Relationship> readRelationshipList(std::string_view text);

}  // namespace qz
