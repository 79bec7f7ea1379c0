// External links: candidate paths, finding loaded workbooks, the external
// modes, updating links through a fake package reader, changing a source.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "engine/recalc/recalc.h"
#include "formula_fixture.h"

using namespace qz;
using namespace qz::testing;

namespace {

// Renders the value at a key such as "A1" or "Rates!B4" through describe, e.g. "number:10", so
// results compare as strings.
std::string at(const Workbook& wb, const std::string& key) { return describe(valueAt(wb, key)); }

// With no resolved path the link counts as not loaded.
ExternalLink link(int index, const std::string& target, const std::string& display,
                  std::optional<std::string> resolved = std::nullopt) {
    ExternalLink l;
    l.index = index;
    l.target = target;
    l.displayName = display;
    l.resolvedPath = std::move(resolved);
    return l;
}

// Computes the inputs and wraps the result as the shared const pointer that externalBooks holds.
WorkbookPtr book(const Inputs& inputs) { return std::make_shared<const Workbook>(computed(inputs)); }

// "Rates!B2=21;B3=7|5" : cells typed in order; "|n" stores n as the cell's cached value.
Workbook fakeRead(const std::string& bytes, const std::string& name) {
    // This marker lets a path be read successfully yet fail as a package, so the update has to go
    // on to the next candidate.
    if (bytes == "not a workbook") throw std::runtime_error("not a workbook");
    Workbook wb = newWorkbook(name);
    std::size_t start = 0;
    // Items are split on ';'; the last item has none, so its end is the end of the text.
    while (start < bytes.size()) {
        std::size_t end = bytes.find(';', start);
        if (end == std::string::npos) end = bytes.size();
        std::string item = bytes.substr(start, end - start);
        start = end + 1;
        std::string cached;
        // The "|n" suffix is cut off first, so the '=' search below only sees the address and the
        // input.
        if (auto bar = item.find('|'); bar != std::string::npos) {
            cached = item.substr(bar + 1);
            item.resize(bar);
        }
        // Only the first '=' separates address from input, so "Rates!B3==B2*2" stores the formula
        // "=B2*2".
        auto eq = item.find('=');
        Address a = splitAddress(item.substr(0, eq));
        Cell& c = setCellInput(wb.mutSheet(sheetFor(wb, a.sheet)), a.row, a.col, item.substr(eq + 1));
        if (!cached.empty()) c.cached = CellValue::number(std::stod(cached));
    }
    // The new workbook's first sheet stays empty when every item named another sheet, and is
    // dropped so the named sheet becomes sheet 0.
    if (wb.sheetCount() > 1 && wb.sheet(0).cells.empty()) wb.sheets.erase(wb.sheets.begin());
    // Sheet positions shifted after the erase, so the name index must be rebuilt before the book
    // is returned.
    wb.rebuildSheetIndex();
    return wb;
}

// A host file system of a few paths; remembers what was asked for.
struct FakeFiles {
    // Path to file bytes; a path not listed here throws on read.
    std::map<std::string, std::string> files;
    // Every requested path in call order, including ones that failed, so tests can check which
    // candidates were tried.
    std::vector<std::string> asked;
    ReadBytesFn reader() {
        // The reader captures this, so the FakeFiles object must outlive every use of the returned
        // function.
        return [this](const std::string& path) {
            asked.push_back(path);
            auto it = files.find(path);
            if (it == files.end()) throw std::runtime_error("cannot read " + path);
            return it->second;
        };
    }
};

class Links : public ::testing::Test {
protected:
    // /w/Book.xlsx with links [1] Rates.xlsx and [2] Gone.xlsx.
    static Workbook linkedBook() {
        // A1 refers to link 1 by index, A2 by file name, A3 to link 2, and A4 has no external part
        // at all.
        Workbook wb = typeInto({{"A1", "=[1]Rates!B2*2"},
                                {"A2", "=[Rates.xlsx]Rates!B3"},
                                {"A3", "=[2]Gone!A1"},
                                {"A4", "=1+1"}});
        // This path's directory "/w" supplies the first candidate for each link.
        wb.sourcePath = "/w/Book.xlsx";
        wb.externalLinks = std::vector<ExternalLink>{link(1, "/elsewhere/Rates.xlsx", "Rates.xlsx"),
                                                     link(2, "Gone.xlsx", "Gone.xlsx")};
        wb.externalMode = "pending";
        Sheet& sh = wb.mutSheet(0);
        // Key (1,1) is A1 and (2,1) is A2; A3 gets no stored value, so each mode has to decide
        // what to show for it.
        sh.cells.findMut(1, 1)->cached = CellValue::number(10);
        sh.cells.findMut(2, 1)->cached = CellValue::number(3);
        return wb;
    }
};

}  // namespace

// Candidates come in this order: the target's file name in the base book's folder, then the target
// itself (joined to that folder when relative), then the bare file name, with repeats dropped.
// With an empty base, "Rates.xlsx" gives a single candidate, and a file URL is decoded to a path
// first.
TEST(LinkCandidates, OrderWithoutDuplicates) {
    struct Case { const char* base; const char* target; std::vector<std::string> want; };
    const std::vector<Case> cases = {
        {"/Users/x/Book.xlsx", "C:\\data\\Rates.xlsx", {"/Users/x/Rates.xlsx", "C:\\data\\Rates.xlsx", "Rates.xlsx"}},
        {"/Users/x/Book.xlsx", "data/Rates.xlsx",
         {"/Users/x/Rates.xlsx", "/Users/x/data/Rates.xlsx", "data/Rates.xlsx", "Rates.xlsx"}},
        {"", "Rates.xlsx", {"Rates.xlsx"}},
        {"", "/tmp/Rates.xlsx", {"/tmp/Rates.xlsx", "Rates.xlsx"}},
        {"/Users/x/Book.xlsx", "file:///tmp/My%20Rates.xlsx",
         {"/Users/x/My Rates.xlsx", "/tmp/My Rates.xlsx", "My Rates.xlsx"}},
        {"C:\\w\\Book.xlsx", "Rates.xlsx", {"C:\\w\\Rates.xlsx", "Rates.xlsx"}},
    };
    // Streams the base and target so a failing case names itself.
    for (const Case& c : cases) EXPECT_EQ(linkCandidates(c.base, c.target), c.want) << c.base << " + " << c.target;
}

TEST(FindExternalBook, ByLinkThenFileNameThenNothing) {
    WorkbookPtr rates = book({{"A1", "1"}}), other = book({{"A1", "2"}}), third = book({{"A1", "3"}});
    Workbook wb = newWorkbook();
    // No books are loaded, so even a matching name finds nothing.
    EXPECT_EQ(findExternalBook(wb, ExternalRef{"Rates.xlsx", 1, {}}), nullptr);  // nothing loaded
    wb.externalBooks = std::map<std::string, WorkbookPtr>{
        {"/a/Rates.xlsx", rates}, {"/b/Other.xlsx", other}, {"/c/Third.xlsx", third}};
    // The links are listed out of index order, so a match by index cannot depend on the link's
    // position in the list.
    wb.externalLinks = std::vector<ExternalLink>{
        link(3, "Third.xlsx", "", "/c/Third.xlsx"),  // no display name
        link(1, "Rates.xlsx", "Rates.xlsx", "/a/Rates.xlsx"),
        link(2, "Lost.xlsx", "Lost.xlsx"),  // never loaded
    };
    struct Case { ExternalRef ref; WorkbookPtr want; const char* what; };
    // Lookup tries the link index, then the display name ignoring case, then the file name of a
    // loaded path; a path written in the reference is reduced to its file name the same way.
    const std::vector<Case> cases = {
        {{"", 1, {}}, rates, "by index"},
        {{"", 3, {}}, third, "by index, link without a name"},
        {{"rates.XLSX", {}, {}}, rates, "by display name, case ignored"},
        {{"OTHER.xlsx", {}, {}}, other, "by a loaded path's file name"},
        {{"", {}, std::string("D:\\x\\other.XLSX")}, other, "by the file name of the written path"},
        {{"", 2, {}}, nullptr, "a link not loaded and no file name"},
        {{"Lost.xlsx", 2, {}}, nullptr, "nothing loaded for it"},
        {{"Nowhere.xlsx", {}, {}}, nullptr, "unknown"},
    };
    for (const Case& c : cases) EXPECT_EQ(findExternalBook(wb, c.ref), c.want) << c.what;
}

TEST_F(Links, PendingAndCachedKeepStoredValuesLiveReadsLoadedBooks) {
    // In both modes the formulas are not evaluated against another book; the stored 10 and 3 are
    // shown as they are.
    for (const char* mode : {"pending", "cached"}) {
        Workbook wb = linkedBook();
        wb.externalMode = mode;
        MatchReport r = recalculate(wb);
        EXPECT_EQ(at(wb, "A1"), "number:10") << mode;
        EXPECT_EQ(at(wb, "A2"), "number:3") << mode;
        EXPECT_EQ(at(wb, "A3"), "error:#N/A") << mode;  // nothing stored and no value
        EXPECT_EQ(at(wb, "A4"), "number:2") << mode;
        EXPECT_EQ(r.total, 2);  // external formulas with stored values still count
        EXPECT_EQ(r.matched, 2);
        EXPECT_EQ(r.skipped, 2);  // A3 and A4 have nothing stored to compare with
    }
    // "live" and no mode at all behave alike: with nothing loaded, the external reference is
    // #REF!.
    for (std::optional<std::string> mode : {std::optional<std::string>("live"), std::optional<std::string>()}) {
        Workbook wb = linkedBook();
        wb.externalMode = mode;
        recalculate(wb);
        EXPECT_EQ(at(wb, "A1"), "error:#REF!");  // no linked workbook loaded
    }
    Workbook wb = linkedBook();
    // The loaded book is keyed by path, and the link's resolvedPath below points to it.
    wb.externalBooks = std::map<std::string, WorkbookPtr>{{"/x/Rates.xlsx", book({{"Rates!B2", "21"}})}};
    (*wb.externalLinks)[0].resolvedPath = "/x/Rates.xlsx";
    wb.externalMode = "live";
    recalculate(wb);
    // B2 is 21 in the loaded book, so A1 = 21 * 2 = 42.
    EXPECT_EQ(at(wb, "A1"), "number:42");
    // A2 names the file rather than the index, and it matches because the loaded path's file name
    // is Rates.xlsx.
    EXPECT_EQ(at(wb, "A2"), "number:0");  // an empty cell there
}

TEST_F(Links, PendingKeepsTheCurrentValueWhenNothingWasStored) {
    Workbook wb = linkedBook();
    // Key (3,1) is A3, which has no stored value.
    wb.mutSheet(0).cells.findMut(3, 1)->value = CellValue::text(std::string("old"));
    recalculate(wb);
    EXPECT_EQ(at(wb, "A3"), "text:\"old\"");
}

TEST_F(Links, UpdateLoadsTheFirstReadableCandidateAndGoesLive) {
    FakeFiles fs;
    fs.files["/w/Rates.xlsx"] = "not a workbook";  // first candidate: read, but not a workbook
    // Three cells: B2 = 21, B3 = the formula B2*2, and B4 = a formula through the book's own link
    // 9, stored as 7.
    fs.files["/elsewhere/Rates.xlsx"] = "Rates!B2=21;Rates!B3==B2*2;Rates!B4==[9]X!A1*1|7";
    Workbook wb = linkedBook();
    std::vector<ExternalLink> links = updateLinks(wb, fs.reader(), &fakeRead);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].status, "ok");
    EXPECT_EQ(links[0].resolvedPath, "/elsewhere/Rates.xlsx");
    EXPECT_EQ(links[0].displayName, "Rates.xlsx");
    EXPECT_EQ(links[1].status, "missing");
    // Link 1 tries /w/Rates.xlsx (not a workbook) and then succeeds on its target, so "Rates.xlsx"
    // is never asked for. Link 2 is relative: its folder-joined forms and its bare-name forms
    // collapse to /w/Gone.xlsx and Gone.xlsx, and both fail.
    EXPECT_EQ(fs.asked, (std::vector<std::string>{"/w/Rates.xlsx", "/elsewhere/Rates.xlsx", "/w/Gone.xlsx",
                                                  "Gone.xlsx"}));
    EXPECT_EQ(wb.externalMode, "live");
    EXPECT_EQ(*wb.externalLinks, links);
    EXPECT_EQ(at(wb, "A1"), "number:42");
    EXPECT_EQ(at(wb, "A2"), "number:42");  // the linked workbook was recalculated when loaded
    EXPECT_EQ(at(wb, "A3"), "error:#REF!");
    // The loaded book is stored under the path that worked, not under the link's display name.
    const Workbook& loaded = *wb.externalBooks->at("/elsewhere/Rates.xlsx");
    EXPECT_EQ(loaded.externalMode, "cached");
    EXPECT_EQ(loaded.sourcePath, "/elsewhere/Rates.xlsx");
    EXPECT_EQ(loaded.name, "Rates.xlsx");
    EXPECT_EQ(at(loaded, "Rates!B4"), "number:7");  // one level deep: its own links keep stored values
    ASSERT_TRUE(wb.match);
    // The match report is filled by the update and covers the four cells A1 to A4.
    EXPECT_EQ(wb.match->total + wb.match->skipped, 4);
}

TEST_F(Links, WithoutAPackageReaderEveryUpdatedLinkIsMissing) {
    FakeFiles fs;
    fs.files["/elsewhere/Rates.xlsx"] = "Rates!B2=21";
    Workbook wb = linkedBook();
    // With no package reader no file is read at all, yet the mode still switches to live.
    std::vector<ExternalLink> links = updateLinks(wb, fs.reader(), nullptr);
    EXPECT_EQ(links[0].status, "missing");
    EXPECT_EQ(links[1].status, "missing");
    EXPECT_TRUE(fs.asked.empty());
    EXPECT_EQ(wb.externalMode, "live");
    EXPECT_EQ(at(wb, "A1"), "error:#REF!");
}

TEST_F(Links, ChangeSourceResetsTheLinkAndGoesPending) {
    Workbook wb = linkedBook();
    (*wb.externalLinks)[0].resolvedPath = "/elsewhere/Rates.xlsx";
    (*wb.externalLinks)[0].status = "ok";
    wb.externalMode = "live";
    wb.dirty = false;
    // The 1 is the link's index field, which here is also the first link.
    changeLinkSource(wb, 1, "/new/place/Rates2.xlsx");
    const ExternalLink& l = (*wb.externalLinks)[0];
    EXPECT_EQ(l.target, "/new/place/Rates2.xlsx");
    EXPECT_EQ(l.displayName, "Rates2.xlsx");
    EXPECT_FALSE(l.resolvedPath);
    EXPECT_EQ(l.status, "unknown");
    EXPECT_TRUE(wb.externalLinksDirty);
    EXPECT_TRUE(wb.dirty);
    EXPECT_EQ(wb.externalMode, "pending");

    Workbook other = linkedBook();
    other.dirty = false;
    changeLinkSource(other, 7, "/x.xlsx");  // no such link: nothing changes
    EXPECT_FALSE(other.dirty);
    EXPECT_FALSE(other.externalLinksDirty);
    // The links are compared against a fresh linkedBook to show that none of them changed.
    EXPECT_EQ(*other.externalLinks, *linkedBook().externalLinks);
}
