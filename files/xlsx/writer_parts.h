// The writer's view of packages: the source archive it reads parts from, the
// replacement set of changed parts, and the two ways of producing an archive
// (repackaging the source, or a new archive). Internal to the writer.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qz {

class PackageOutput;
struct DeflateBlocks;

// The source text a generated part was patched from, with the DEFLATE
// blocks that text was inflated from: the compressed form of the text the
// patch left alone is reused as it is.
struct PatchSource {
    std::string_view text;
    std::shared_ptr<const DeflateBlocks> blocks;
};

// Package path (forward slashes, no leading "/") -> new text, or a deletion.
// A path written twice keeps its first position and its last text.
class ReplacementSet {
public:
    void put(const std::string& path, std::string text);
    // A part whose text is produced in pieces when the archive is written,
    // never held whole (it cannot be read back through text()).
    using Generator = std::function<void(const std::function<void(std::string_view)>& sink)>;
    void putGenerated(const std::string& path, Generator generate, std::shared_ptr<const PatchSource> from = nullptr);
    void remove(const std::string& path);
    bool contains(const std::string& path) const { return index_.count(path) > 0; }
    bool isDeleted(const std::string& path) const;
    // The new text of a path, or null when absent or deleted.
    const std::string* text(const std::string& path) const;
    bool empty() const { return entries_.empty(); }

    struct Entry {
        std::string path;
        std::optional<std::string> text;  // nothing: deleted, unless generated
        Generator generate;
        std::shared_ptr<const PatchSource> from;  // what a generated part was patched from
    };
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> index_;
};

// The text of a part as the save sees it: the replacement set first, then
// the source package (nothing when deleted or absent).
using PartReader = std::function<std::optional<std::string>(const std::string& path)>;

// Writes to `out` every source entry not in the set with its bytes
// untouched (no recompression), then the set's texts compressed with
// DEFLATE, in set order. Deleted entries are left out. An empty set gives
// the source bytes as they are.
void repackage(const std::string& sourceBytes, const ReplacementSet& set, PackageOutput& out);

// A new archive holding the set's texts in order.
void buildArchive(const ReplacementSet& set, PackageOutput& out);
std::string buildArchive(const ReplacementSet& set);

}  // namespace qz
