// The window's view preferences in the store.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "tests/window/qt_app.h"
#include "window/prefs/view_prefs.h"

namespace qz {
namespace {

class ViewPrefsTest : public ::testing::Test {
protected:
    // Each test gets a fresh store file in its own temporary folder.
    void SetUp() override { store = PrefStore::atPath(dir.filePath("view.ini")); }
    QTemporaryDir dir;
    std::shared_ptr<PrefStore> store;
};

TEST_F(ViewPrefsTest, ZoomReadsNumbersAndRecords) {
    struct Case {
        const char* stored;
        std::optional<double> zoom;
    };
    // Zoom is read from a bare number or an object with a numeric "zoom"; zero, negatives, text
    // and a string zoom give nothing, and numbers out of range are clamped, so 50 reads as 2.0 and
    // 0.1 as 0.25.
    for (const Case& c : {Case{"1.25", 1.25}, Case{"{\"zoom\": 0.5}", 0.5}, Case{"0", std::nullopt},
                          Case{"-1", std::nullopt}, Case{"abc", std::nullopt}, Case{"{\"zoom\": \"2\"}", std::nullopt},
                          Case{"50", 2.0}, Case{"0.1", 0.25}}) {
        store->set(prefs::kZoom, c.stored);
        EXPECT_EQ(prefs::readZoom(*store), c.zoom) << c.stored;
    }
    prefs::storeZoom(*store, 1.1);
    // The value is written as its short decimal text.
    EXPECT_EQ(store->get(prefs::kZoom), "1.1");
}

TEST_F(ViewPrefsTest, WindowGeometryNeedsAUsableSize) {
    EXPECT_FALSE(prefs::readWindowGeometry(*store));
    prefs::storeWindowGeometry(*store, {1200, 800, 40, 30});
    EXPECT_EQ(prefs::readWindowGeometry(*store), (prefs::WindowGeometry{1200, 800, 40, 30}));
    store->set(prefs::kWindow, R"({"width": 399, "height": 800})");
    // A width of 399 is refused, while 400 by 300 is accepted below.
    EXPECT_FALSE(prefs::readWindowGeometry(*store));
    store->set(prefs::kWindow, R"({"width": 400, "height": 300, "x": "left", "y": 5})");
    const auto g = prefs::readWindowGeometry(*store);
    ASSERT_TRUE(g);
    // A non-numeric x drops the position but keeps the size.
    EXPECT_FALSE(g->x);  // size only
}

TEST_F(ViewPrefsTest, BandedRowsAreOnOnlyForOne) {
    EXPECT_FALSE(prefs::readBandedRows(*store));
    prefs::storeBandedRows(*store, true);
    EXPECT_TRUE(prefs::readBandedRows(*store));
    store->set(prefs::kBandedRows, "true");
    // Only the form storeBandedRows writes reads as on; the text "true" reads as off.
    EXPECT_FALSE(prefs::readBandedRows(*store));
}

TEST_F(ViewPrefsTest, AnUnavailableStoreGivesDefaultsAndSkipsWrites) {
    auto none = PrefStore::unavailable();
    // Writes to an unavailable store are dropped and every read gives the default.
    prefs::storeZoom(*none, 1.5);
    EXPECT_FALSE(prefs::readZoom(*none));
    EXPECT_FALSE(prefs::readBandedRows(*none));
}

}  // namespace
}  // namespace qz
