// Appearance: stored choices, the effective theme following the system, the
// palette records and the generated style sheet.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include "tests/window/qt_app.h"
#include "window/appearance/appearance.h"
#include "window/appearance/stylesheet.h"

namespace qz {
namespace {

class AppearanceTest : public ::testing::Test {
protected:
    // Each test gets its own store file in a fresh temporary folder, so stored choices never leak
    // between tests.
    void SetUp() override { store = PrefStore::atPath(dir.filePath("view.ini")); }
    // The raw pointer survives the move into Appearance, so the test can flip the system
    // preference later. It is valid only while that Appearance lives, and each call replaces it.
    std::unique_ptr<Appearance> make(bool systemDark) {
        auto s = std::make_unique<FixedColorScheme>(systemDark);
        scheme = s.get();
        return std::make_unique<Appearance>(store, std::move(s));
    }
    QTemporaryDir dir;
    std::shared_ptr<PrefStore> store;
    FixedColorScheme* scheme = nullptr;
};

TEST_F(AppearanceTest, StoredValuesOutsideTheChoicesReadAsDefaults) {
    // Missing or unknown appearance reads as "system". An unknown palette reads as "valtrix".
    EXPECT_EQ(Appearance::readAppearance(std::nullopt), "system");
    EXPECT_EQ(Appearance::readAppearance(QString("blue")), "system");
    EXPECT_EQ(Appearance::readAppearance(QString("dark")), "dark");
    EXPECT_EQ(Appearance::readPalette(QString("neon")), "valtrix");
    EXPECT_EQ(Appearance::readPalette(QString("miami")), "miami");
    // A bad value already in the store is read back as the default when an Appearance is built.
    store->set("cellvane.appearance", "blue");
    EXPECT_EQ(make(true)->appearance(), "system");
}

TEST_F(AppearanceTest, SystemFollowsTheOperatingSystemLiveOthersDoNot) {
    auto a = make(false);
    int changes = 0;
    QObject::connect(a.get(), &Appearance::changed, [&] { ++changes; });
    EXPECT_EQ(a->theme(), Theme::Light);
    // While the choice is "system", flipping the scheme changes the theme and emits changed once.
    scheme->setPrefersDark(true);
    EXPECT_EQ(a->theme(), Theme::Dark);
    EXPECT_EQ(changes, 1);
    a->setAppearance("light");
    // With an explicit choice, system flips change neither the theme nor the count.
    scheme->setPrefersDark(false);
    scheme->setPrefersDark(true);
    EXPECT_EQ(a->theme(), Theme::Light);
    EXPECT_EQ(changes, 2);  // only the switch to light
}

TEST_F(AppearanceTest, ChoicesAreStoredAndUnknownOnesIgnored) {
    auto a = make(false);
    a->setAppearance("dark");
    a->setPalette("pineapple");
    // Unknown choices are dropped, so the last valid ones stay in the store under
    // cellvane.appearance and cellvane.palette.
    a->setAppearance("sepia");
    a->setPalette("nope");
    EXPECT_EQ(store->get("cellvane.appearance"), "dark");
    EXPECT_EQ(store->get("cellvane.palette"), "pineapple");
    // A second Appearance on the same store reads the stored choices back.
    auto again = make(false);
    EXPECT_EQ(again->appearance(), "dark");
    EXPECT_EQ(again->palette(), "pineapple");
}

TEST_F(AppearanceTest, AFailingStoreLeavesTheChoiceWorking) {
    // An unavailable store cannot keep the choice, but the in-memory theme still follows it.
    Appearance a(PrefStore::unavailable(), std::make_unique<FixedColorScheme>(false));
    a.setAppearance("dark");
    EXPECT_EQ(a.theme(), Theme::Dark);
}

TEST(Palettes, SevenInMenuOrderWithSwatches) {
    QStringList ids;
    for (const PaletteInfo& p : palettes()) ids << p.id;
    // Menu order is list order: index 4 is pineapple and index 5 is matrix.
    EXPECT_EQ(ids, (QStringList{"valtrix", "warm", "windows", "mac", "pineapple", "matrix", "miami"}));
    EXPECT_EQ(palettes()[5].label, "Matrix");
    EXPECT_EQ(palettes()[4].swatches[2].name(), "#3a7d50");
}

TEST(Palettes, ThemeVariablesByPaletteAndTheme) {
    struct Case {
        const char* palette;
        Theme theme;
        const char* var;
        const char* hex;
    };
    const Case cases[] = {
        {"valtrix", Theme::Light, "--accent", "#9a4a0c"},
        {"valtrix", Theme::Dark, "--bg-chrome", "#0b1524"},
        {"mac", Theme::Dark, "--bg-sunken", "#000000"},
        {"windows", Theme::Light, "--text-on-accent", "#ffffff"},
        {"miami", Theme::Dark, "--grid-header-text", "#ffe6f4"},
        {"matrix", Theme::Dark, "accent", "#39ff14"},
        {"warm", Theme::Light, "--grid-line", "#c8c1b6"},  // shared by every palette
        {"warm", Theme::Dark, "--bg-paper", "#1c1e22"},
        {"unknown", Theme::Light, "--accent-fill", "#d9822b"},  // falls back to valtrix
    };
    for (const Case& c : cases) {
        // get returns an empty optional for an unknown name. The ASSERT stops at the first missing
        // variable, naming it.
        const auto color = themeVars(c.palette, c.theme).get(QString::fromLatin1(c.var));
        ASSERT_TRUE(color) << c.var;
        EXPECT_EQ(color->name(), c.hex) << c.palette << " " << c.var;
    }
    EXPECT_FALSE(themeVars("valtrix", Theme::Light).get(u"--no-such"));
}

TEST(Palettes, TranslucentVariables) {
    const ThemeVars light = themeVars("windows", Theme::Light), dark = themeVars("windows", Theme::Dark);
    EXPECT_EQ(light.overlayScrim, QColor(0x10, 0x12, 0x18, 0x73));
    EXPECT_EQ(dark.overlayScrim, QColor(0x06, 0x08, 0x0c, 0x8c));
    // Selection fill is the accent fill's colour with its own alpha. Alpha is 8-bit, hence the
    // 0.01 tolerance: 0.28 × 255 is about 71.
    EXPECT_EQ(light.selectionFill.rgb(), light.accentFill.rgb());
    EXPECT_NEAR(light.selectionFill.alphaF(), 0.28, 0.01);
    EXPECT_NEAR(dark.selectionFill.alphaF(), 0.32, 0.01);
    EXPECT_NEAR(light.chromeTranslucent.alphaF(), 0.82, 0.01);
    EXPECT_EQ(dark.chromeTranslucent.rgb(), dark.bgRaised.rgb());
}

TEST(Palettes, EveryPaletteAndThemeGivesACompleteStyleSheet) {
    // Seven palettes by two themes gives 14 sheets. Each must resolve every listed variable, leave
    // no "@" followed by a lowercase letter, and use the accent fill colour.
    for (const PaletteInfo& p : palettes())
        for (Theme t : {Theme::Light, Theme::Dark}) {
            const ThemeVars v = themeVars(p.id, t);
            for (const QString& name : ThemeVars::names()) EXPECT_TRUE(v.get(name)->isValid()) << name.toStdString();
            const QString css = styleSheetFor(v);
            EXPECT_FALSE(css.contains(QRegularExpression("@[a-z]"))) << p.id.toStdString();
            EXPECT_TRUE(css.contains(v.accentFill.name()));
        }
}

TEST(Palettes, CssColourForms) {
    // Three-digit hex expands per digit, and the eight-digit form puts alpha last (0x73). Colour
    // names and a two-digit form are invalid.
    EXPECT_EQ(cssColor("#fff"), QColor(255, 255, 255));
    EXPECT_EQ(cssColor("#0b1f3a"), QColor(0x0b, 0x1f, 0x3a));
    EXPECT_EQ(cssColor("#10121873"), QColor(0x10, 0x12, 0x18, 0x73));
    EXPECT_FALSE(cssColor("red").isValid());
    EXPECT_FALSE(cssColor("#12").isValid());
    // qssColor writes alpha as 0–255, not as a fraction.
    EXPECT_EQ(qssColor(QColor(1, 2, 3, 128)), "rgba(1, 2, 3, 128)");
}

}  // namespace
}  // namespace qz
