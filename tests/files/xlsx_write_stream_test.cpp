// Parts generated in pieces straight into the compressor: the stream must
// inflate to exactly the generated text, with the checksum the archive
// carries, whatever the pieces; a large new sheet reads back cell for cell.
#include <gtest/gtest.h>

#include <random>

#include "bench/ledger.h"
#include "engine/recalc/recalc.h"
#include "files/xlsx/reader.h"
#include "files/xlsx/writer.h"
#include "files/xlsx/writer_parts.h"
#include "tests/files/write_support.h"

using namespace qz;
using namespace qz::test;

TEST(GeneratedParts, InflateToTheGeneratedText) {
    // Text that compresses well (the dictionary across pieces matters) and
    // text that does not, handed over in chunks of odd sizes.
    std::string varied(9'500'000, '\0');
    std::mt19937 rng(11);
    for (std::size_t i = 0; i < varied.size(); ++i)
        varied[i] = i % 97 < 60 ? "<row r=\"1\"><c><v>12</v></c></row>"[i % 34] : static_cast<char>('a' + rng() % 26);
    struct Case {
        const char* name;
        std::string text;
        std::size_t chunk;
    } cases[] = {
        {"nothing", "", 1},
        {"one small chunk", "<worksheet/>", 64},
        {"one piece exactly", std::string(4u << 20, 'x'), 1u << 20},
        {"many pieces, odd chunks", varied, 1'000'003},
        {"many pieces, one chunk", varied, varied.size()},
    };
    for (const auto& c : cases) {
        ReplacementSet set;
        set.put("before.xml", "<a/>");
        set.putGenerated("part.xml", [&](const std::function<void(std::string_view)>& sink) {
            for (std::size_t at = 0; at < c.text.size(); at += c.chunk) sink(std::string_view(c.text).substr(at, c.chunk));
        });
        set.put("after.xml", "<b/>");
        auto entries = zipEntries(buildArchive(set));  // inflating checks each entry's checksum
        ASSERT_TRUE(entries.count("part.xml")) << c.name;
        EXPECT_TRUE(entries["part.xml"].data == c.text) << c.name;
        EXPECT_EQ(entries["before.xml"].data, "<a/>") << c.name;
        EXPECT_EQ(entries["after.xml"].data, "<b/>") << c.name;
    }
}

TEST(GeneratedParts, ALargeNewSheetReadsBackCellForCell) {
    Workbook wb = bench::makeLedger(40000);  // sheet text of several compressor pieces
    recalculate(wb);
    const Workbook back = readXlsx(writeXlsx(wb), "Ledger.xlsx");
    EXPECT_EQ(cellDifferences(wb.sheet(0), back.sheet(0)), "");
}
