// Compressing a patched part from the compressed form of its source: the
// spliced stream inflates to exactly the patched text whoever compressed the
// source (zlib at several levels, this writer's pieces joined at flush
// points, other programs' packages) and wherever the changes fall: at the
// start, at the end, across block boundaries, close to each other.
#include <zlib.h>

#include <filesystem>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "bench/ledger.h"
#include "engine/recalc/recalc.h"
#include "files/xlsx/package.h"
#include "files/xlsx/writer.h"
#include "files/xlsx/writer_splice.h"
#include "tests/files/write_support.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

// A part's text and the blocks of the stream it was inflated from.
struct Source {
    std::string name;
    std::string text;
    DeflateBlocks blocks;
};

Source sourceFrom(const std::string& name, const std::string& package, const std::string& part) {
    Source s{name, {}, {}};
    Package pkg(std::make_shared<const std::string>(package));
    s.text = pkg.readBytes(part, &s.blocks).value_or("");
    return s;
}

// Sheet-like text of about `rows` rows whose numbers vary, so that blocks
// hold matches and literals alike.
std::string sheetText(int rows) {
    std::mt19937 random(7);
    std::string t = "<worksheet><sheetData>";
    for (int r = 1; r <= rows; ++r) {
        t += "<row r=\"" + std::to_string(r) + "\">";
        for (const char* col : {"A", "B", "C"})
            t += std::string("<c r=\"") + col + std::to_string(r) + "\"><v>" + std::to_string(random() % 100000) + "</v></c>";
        t += "</row>";
    }
    return t + "</sheetData></worksheet>";
}

std::vector<Source> sources() {
    std::vector<Source> out;
    const std::string text = sheetText(30000);
    for (int level : {1, 6, 9})
        out.push_back(sourceFrom("zlib level " + std::to_string(level), test::makeZip({{"part.xml", text}}, false, level),
                                 "part.xml"));
    // This writer's large parts: pieces joined at flush points (empty stored blocks).
    Workbook ledger = bench::makeLedger(20000);
    recalculate(ledger);
    out.push_back(sourceFrom("this writer", writeXlsx(ledger), "xl/worksheets/sheet1.xml"));
    const fs::path corpus = fs::path(QZ_SOURCE_DIR) / ".." / "shared" / "corpus";
    for (const auto& [file, part] : std::vector<std::pair<std::string, std::string>>{
             {"real/exceldatareader/exceldatareader__src_TestData_Test10x10000.xlsx", "xl/worksheets/sheet1.xml"},
             {"real/tealeg/tealeg__testdocs_testFileToSlice.xlsx", "xl/worksheets/sheet1.xml"},
             {"calamine/issue_174.xlsx", "xl/worksheets/sheet1.xml"},
             {"real/exceldatareader/exceldatareader__src_TestData_Test_git_Issue_142.xlsx", "xl/worksheets/sheet1.xml"}}) {
        const std::string bytes = test::readFile((corpus / file).string());
        if (!bytes.empty()) out.push_back(sourceFrom(file, bytes, part));
    }
    return out;
}

std::uint64_t largestBlock(const DeflateBlocks& blocks) {
    std::uint64_t largest = 0;
    for (std::size_t i = 0; i < blocks.textOffsets.size(); ++i) {
        const std::uint64_t end = i + 1 < blocks.textOffsets.size() ? blocks.textOffsets[i + 1] : blocks.textSize;
        largest = std::max(largest, end - blocks.textOffsets[i]);
    }
    return largest;
}

struct Change {
    std::size_t at, removed;
    std::string inserted;
};

// The text with the changes made (in order, apart), handed over as the
// patching writer does: views into the source where it is kept, pieces of
// their own for what is new. With `copies`, the kept text's first and last
// 20,000 bytes come as copies of their own too, as the part around a sheet's
// data does.
TextGenerator patched(std::string_view source, std::vector<Change> changes, bool copies) {
    return [source, changes, copies](const std::function<void(std::string_view)>& sink) {
        const std::size_t edge = copies ? 20000 : 0;
        auto hand = [&](std::size_t from, std::size_t to) {
            for (std::size_t at = from; at < to;) {
                const bool copied = at < edge || at >= source.size() - edge;
                const std::size_t end = std::min(to, at < edge ? edge : at >= source.size() - edge ? to : source.size() - edge);
                if (copied) sink(std::string(source.substr(at, end - at)));
                else sink(source.substr(at, end - at));
                at = end;
            }
        };
        std::size_t at = 0;
        for (const Change& c : changes) {
            hand(at, c.at);
            if (!c.inserted.empty()) sink(std::string(c.inserted));
            at = c.at + c.removed;
        }
        hand(at, source.size());
    };
}

std::string joined(const TextGenerator& generate) {
    std::string out;
    generate([&](std::string_view piece) { out.append(piece); });
    return out;
}

// The raw DEFLATE stream inflated, or why not.
std::string inflated(const std::string& data) {
    z_stream z{};
    inflateInit2(&z, -15);
    std::string out, buffer(1 << 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer.data());
        z.avail_out = static_cast<uInt>(buffer.size());
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer.data(), buffer.size() - z.avail_out);
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : "<inflate failed: " + std::to_string(rc) + ">";
}

TEST(DeflateSplice, InflatesToThePatchedTextWhereverTheChangesFall) {
    for (const Source& src : sources()) {
        SCOPED_TRACE(src.name);
        const std::size_t n = src.text.size();
        ASSERT_GT(n, 200000u);
        ASSERT_GT(src.blocks.bits.size(), 2u) << "the source spans several blocks";
        // A change across the boundary of the source's second block.
        const std::size_t boundary = static_cast<std::size_t>(src.blocks.textOffsets[1]);
        struct Case {
            const char* what;
            std::vector<Change> changes;
        };
        const std::vector<Case> cases = {
            {"one cell in the middle", {{n / 2, 3, "4711"}}},
            {"text put before the start", {{0, 0, "<!-- new -->"}}},
            {"the first bytes replaced", {{0, 5, "<x/>"}}},
            {"text added at the end", {{n, 0, "<!-- after -->"}}},
            {"the end cut off", {{n - 100, 100, ""}}},
            {"across a block boundary", {{boundary - 10, 20, "a change over the boundary"}}},
            {"two changes within 32 KiB of each other", {{n / 3, 2, "ab"}, {n / 3 + 20000, 4, "abcdefgh"}}},
            {"at the start and at the end", {{10, 1, "xy"}, {n - 10, 1, "z"}}},
            {"a long stretch removed", {{n / 4, 100000, "<row/>"}}},
        };
        for (const Case& c : cases)
            for (bool copies : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + (copies ? ", the ends copies" : ""));
                const TextGenerator generate = patched(src.text, c.changes, copies);
                const std::string expected = joined(generate);
                std::string stream;  // as the archive gets it, in pieces
                const std::optional<DeflatedPart> part =
                    spliceDeflate(src.blocks, src.text, generate, [&](std::string piece) { stream += piece; });
                // A block around a change that holds a good part of the
                // text (gnumeric and POI write a few large ones) leaves too
                // little to reuse; otherwise the stream is spliced.
                if (!part) {
                    EXPECT_GT(largestBlock(src.blocks), n / 8);
                    EXPECT_EQ(stream, "");
                    continue;
                }
                EXPECT_TRUE(inflated(stream) == expected);
                EXPECT_EQ(part->size, expected.size());
                EXPECT_EQ(part->crc, crc32(0, reinterpret_cast<const Bytef*>(expected.data()), static_cast<uInt>(expected.size())));
                // The source's compressed bits were reused: the stream is
                // about the source's size, not one made anew.
                EXPECT_LT(stream.size(), src.blocks.stored.size() + src.blocks.stored.size() / 10);
            }
    }
}

// Changed in many places, spread over the part, or given blocks that are
// not the text's: nothing to reuse and nothing handed on, and the caller
// compresses whole.
TEST(DeflateSplice, LeavesWholeCompressionToTheCallerWhereReuseDoesNotServe) {
    const Source src = sourceFrom("zlib", test::makeZip({{"part.xml", sheetText(20000)}}, false, 6), "part.xml");
    std::vector<Change> everywhere;
    for (std::size_t at = 1000; at + 10 < src.text.size(); at += 40000) everywhere.push_back({at, 1, "#"});
    const std::string other = src.text + "<!-- not the text the blocks give -->";
    DeflateBlocks stored;  // an entry stored without compression has no blocks
    struct Case {
        const char* what;
        const DeflateBlocks& blocks;
        std::string_view text;
        std::vector<Change> changes;
    };
    const std::vector<Case> cases = {
        {"changed all over", src.blocks, src.text, everywhere},
        {"blocks of another text", src.blocks, other, {{10, 1, "x"}}},
        {"no blocks", stored, src.text, {{10, 1, "x"}}},
    };
    for (const Case& c : cases) {
        std::size_t emitted = 0;
        EXPECT_FALSE(spliceDeflate(c.blocks, c.text, patched(c.text, c.changes, false),
                                   [&](std::string piece) { emitted += piece.size(); })
                         .has_value())
            << c.what;
        EXPECT_EQ(emitted, 0u) << c.what;
    }
}

}  // namespace
}  // namespace qz
