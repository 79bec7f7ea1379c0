// Hostile packages: decompression bounds, XML entities, deep nesting.
#include <gtest/gtest.h>

#include "files/xlsx/package.h"
#include "files/xlsx/reader.h"
#include "tests/files/read_fixtures.h"

using namespace qz;
using namespace qz::test;

// With a 1000-byte total, a.xml (600) and c.xml (5) fit, giving 605 bytes. Reading b.xml would
// bring the total to 1205, so it is refused.
TEST(PackageBounds, TotalDecompressedSizeIsCapped) {
    auto bytes = std::make_shared<const std::string>(
        makeZip({{"a.xml", std::string(600, 'a')}, {"b.xml", std::string(600, 'b')}, {"c.xml", "small"}}));
    PackageLimits limits;
    limits.maxTotalBytes = 1000;
    Package pkg(bytes, limits);
    EXPECT_EQ(pkg.readPart("a.xml")->size(), 600u);
    // The leading slash names the same entry as the bare path.
    EXPECT_EQ(pkg.readPart("/c.xml"), "small");
    try {
        pkg.readPart("b.xml");
        FAIL() << "read past the bound";
    } catch (const XlsxError& e) {
        EXPECT_STREQ(e.what(), kPackageTooLargeMessage);
    }
    EXPECT_LE(pkg.bytesRead(), 1000u);
    // A missing part yields an empty result, not an error.
    EXPECT_FALSE(pkg.readPart("missing.xml"));
}

TEST(PackageBounds, ImplausibleCompressionRatioFails) {
    // 4 MiB of one repeated byte deflates far beyond 50:1, so the strict ratio refuses the first
    // read.
    auto bytes = std::make_shared<const std::string>(makeZip({{"z.xml", std::string(4 << 20, 'z')}, {"t.xml", std::string(4 << 20, 't')}}));
    PackageLimits strict;
    strict.maxRatio = 50;
    Package pkg(bytes, strict);
    EXPECT_THROW(pkg.readPart("z.xml"), XlsxError);

    // A sheet part of 24 MiB of white space: no real part compresses beyond 1000:1.
    std::string bomb = worksheetXml("<sheetData>" + std::string(24 << 20, ' ') + "</sheetData>");
    // With the default limits, the oversized-ratio message is what readXlsx reports for the whole
    // package.
    EXPECT_EQ(openFailure(oneSheet("", {{"xl/worksheets/sheet1.xml", bomb}})), kPackageBombMessage);
}

TEST(PackageBounds, RealisticPartsStayWithinTheRatio) {
    // A large but ordinary sheet (repetitive rows) opens.
    std::string rows;
    // 20000 rows of two cells each give 40000 cells. The empty styled B cell counts as a cell too.
    // Row numbers vary, so the part compresses like ordinary data.
    for (int r = 1; r <= 20000; ++r) {
        std::string n = std::to_string(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n + "\" s=\"0\"/></row>";
    }
    Workbook wb = readXlsx(oneSheet(rows), "big.xlsx");
    EXPECT_EQ(wb.sheet(0).cells.size(), 40000u);
}

// Reading ahead on a thread of its own hands over the same bytes, and a
// failure on either side (the package's bound, the reader's own) reaches
// the caller and ends the other side.
TEST(PackageBounds, ReadingAheadKeepsBytesAndFailures) {
    std::string big;
    // Rows are appended until the text reaches 3 MiB, enough for many chunks.
    for (int i = 0; big.size() < (3u << 20); ++i) big += "<row r=\"" + std::to_string(i) + "\"/>";
    auto bytes = std::make_shared<const std::string>(makeZip({{"big.xml", big}, {"a.xml", std::string(600, 'a')}}));
    Package pkg(bytes);
    std::string got;
    std::size_t chunks = 0;
    // True means the part was found. The chunks arrive in order, so joining them must give back
    // the whole part.
    EXPECT_TRUE(pkg.readChunksAhead("big.xml", [&](std::string_view c) { got.append(c), ++chunks; }));
    EXPECT_EQ(got, big);
    EXPECT_GT(chunks, 4u);  // more than the queue holds: the threads took turns
    EXPECT_FALSE(pkg.readChunksAhead("missing.xml", [](std::string_view) {}));

    // The callback's own exception type comes back to the caller unchanged when the second chunk
    // is refused.
    struct Enough {};
    std::size_t taken = 0;
    EXPECT_THROW(pkg.readChunksAhead("big.xml",
                                     [&](std::string_view) {
                                         if (++taken == 2) throw Enough{};
                                     }),
                 Enough);

    // The bound is hit on the reading side, yet the caller sees the same XlsxError message as with
    // readPart.
    PackageLimits limits;
    limits.maxTotalBytes = 1000;
    Package bounded(bytes, limits);
    try {
        bounded.readChunksAhead("big.xml", [](std::string_view) {});
        FAIL() << "read past the bound";
    } catch (const XlsxError& e) {
        EXPECT_STREQ(e.what(), kPackageTooLargeMessage);
    }
}

TEST(XmlSafety, ExternalEntitiesAreNeverResolved) {
    // If expanded, lol2 would be 30 characters and lol3 300, and xxe would pull in a local file.
    std::string doctype =
        "<?xml version=\"1.0\"?><!DOCTYPE sst [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">"
        "<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]>";
    // Shared item 0 refers to xxe and item 1 to lol3.
    std::string sst = doctype + "<sst xmlns=\"" + std::string(kMainNs) + "\"><si><t>&xxe;</t></si><si><t>&lol3;</t></si></sst>";
    // The worksheet's own declaration is cut off so the DOCTYPE follows the only declaration in
    // the document.
    std::string ws = "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>" +
                     sheetDataXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                                  "<c r=\"C1\" t=\"inlineStr\"><is><t>&xxe;</t></is></c></row>")
                         .substr(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>").size());
    Workbook wb = readXlsx(oneSheet("", {{"xl/sharedStrings.xml", sst}, {"xl/worksheets/sheet1.xml", ws}}), "x.xlsx");
    // A1 and B1 read the two shared items; C1 reads an inline string.
    for (int col = 1; col <= 3; ++col) {
        const Cell* c = wb.sheet(0).cells.find(1, col);
        ASSERT_TRUE(c) << col;
        std::string text = c->value.isText() ? c->value.asText() : "";
        EXPECT_EQ(text.find("root:"), std::string::npos) << col;
        EXPECT_LT(text.size(), 16u) << col;  // entities stay unexpanded
    }
}

TEST(XmlSafety, DeepNestingDoesNotExhaustTheStack) {
    std::string deep;
    // 200000 nested levels are placed inside a shared-string item, after sheetData in the sheet,
    // and inside styleSheet.
    for (int i = 0; i < 200000; ++i) deep += "<x>";
    for (int i = 0; i < 200000; ++i) deep += "</x>";
    std::string sst = "<sst><si>" + deep + "<t>end</t></si></sst>";
    Workbook wb = readXlsx(oneSheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>" + deep,
                                    {{"xl/sharedStrings.xml", sst}, {"xl/styles.xml", "<styleSheet>" + deep + "</styleSheet>"}}),
                           "d.xlsx");
    // The text after the nesting is still found, so A1 reads shared item 0 as "end".
    EXPECT_EQ(describe(wb.sheet(0).cells.find(1, 1)->value), "text:\"end\"");
}
