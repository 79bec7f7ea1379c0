/*
 * Builds the window's look from one ThemeVars record. styleSheetFor fills a fixed Qt style sheet
 * template, where each colour is written as @ followed by a variable name, with the record's
 * colours. paletteFor maps the same record onto QPalette roles for controls and painting code that
 * read the palette rather than the sheet. interfaceFont returns the sans-serif interface font at a
 * pixel size. The three functions share nothing but their input, so each can be called again
 * whenever the theme changes.
 */
#include "window/appearance/stylesheet.h"

#include <algorithm>

namespace qz {

// Returns the complete sheet for one record. The template selects widgets in three ways: by object
// name (#name), by dynamic property ([primary="true"], [flat-text="true"], [scrim="true"]) and by
// widget type. A widget therefore picks up a named rule only when its object name or property
// matches. Font sizes and radii are fixed pixel values; only the colours vary between themes.
QString styleSheetFor(const ThemeVars& v) {
    // Rules may run over two lines, as the line-edit rules do, because the style sheet syntax
    // ignores line breaks inside a block. Descendant selectors such as "#ribbon QToolButton" scope
    // a rule to one region of the window.
    QString css = QStringLiteral(R"(
#workbookRoot { background: @bg-chrome; color: @text; }
QWidget { color: @text; }
QToolTip { background: @bg-raised; color: @text; border: 1px solid @border; padding: 4px 6px; }
#titleBar { background: @chrome-translucent; border-bottom: 1px solid @border; }
#titleRule { background: @border; }
#docTitle { color: @text-muted; font-size: 12px; }
#statusLabel { color: @text-muted; font-size: 12px; }
#matchBadge { background: @accent-fill; color: @text-on-accent; border-radius: 9px; padding: 2px 8px; font-size: 11px; font-weight: 600; }
QPushButton { background: @bg-control; color: @text; border: 1px solid @border; border-radius: 6px; padding: 4px 12px; }
QPushButton:hover { background: @bg-control-hover; }
QPushButton:pressed { background: @bg-control-active; }
QPushButton:disabled { color: @text-muted; background: @bg-sunken; }
QPushButton[primary="true"] { background: @accent-fill; color: @text-on-accent; border-color: @accent-fill; font-weight: 600; }
QPushButton[primary="true"]:hover { background: @accent-fill; border-color: @accent; }
QPushButton[primary="true"]:disabled { background: @bg-sunken; color: @text-muted; border-color: @border; }
QPushButton[flat-text="true"] { background: transparent; border-color: transparent; }
QPushButton[flat-text="true"]:hover { background: @bg-control-hover; }
#appearanceSwitch { background: @bg-sunken; border: 1px solid @border; border-radius: 7px; }
#appearanceSwitch QPushButton { background: transparent; border: none; border-radius: 5px; padding: 3px 10px; font-size: 12px; }
#appearanceSwitch QPushButton:hover { background: @bg-control-hover; }
#appearanceSwitch QPushButton:checked { background: @accent-fill; color: @text-on-accent; }
#palettePicker { padding: 3px 8px; font-size: 12px; text-align: left; }
#brandButton { background: transparent; border: none; padding: 2px 4px; }
#brandButton:hover { background: @bg-control-hover; }
#startScreen { background: @bg-chrome; }
#startText { color: @text-muted; font-size: 15px; }
#bottomRow { background: @chrome-translucent; border-top: 1px solid @border; }
#summaryLabel, #zoomLabel { color: @text-muted; font-size: 12px; }
#linksBanner { background: @bg-raised; border-bottom: 1px solid @border; }
#changeBanner { background: @bg-raised; border-bottom: 1px solid @border; }
#botIndicator { padding: 3px 8px; font-size: 12px; }
#botLabel { font-size: 12px; }
#botBadge { background: @danger; color: @text-on-accent; border-radius: 7px; padding: 0 5px; font-size: 10px; font-weight: 600; }
#botDotOn { color: @accent; font-size: 9px; }
#botDotOff { color: @text-muted; font-size: 9px; }
#botPopover { background: @bg-raised; border: 1px solid @border; border-radius: 8px; }
#botPopover QLabel { background: transparent; }
#botHeading { font-size: 12px; font-weight: 600; }
#botRelayLine { color: @text-muted; font-size: 12px; }
#botBlocked, #botBlockedMark { color: @danger; }
#botBlockedMark { font-size: 11px; font-weight: 600; }
#gridRegion { background: @grid-bg; }
QSlider::groove:horizontal { height: 4px; background: @bg-sunken; border: 1px solid @border; border-radius: 2px; }
QSlider::sub-page:horizontal { background: @accent-fill; border-radius: 2px; }
QSlider::handle:horizontal { width: 12px; margin: -5px 0; border-radius: 6px; background: @bg-raised; border: 1px solid @border; }
QScrollBar:horizontal { height: 8px; background: transparent; }
QScrollBar::handle:horizontal { background: @border; border-radius: 4px; min-width: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QMenuBar { background: @bg-chrome; color: @text; }
QMenuBar::item:selected { background: @bg-control-hover; }
QMenu { background: @bg-control; color: @text; border: 1px solid @border; }
QMenu::item:selected { background: @bg-control-hover; }
QMenu::item:disabled { color: @text-muted; }
QMenu::separator { height: 1px; background: @border; margin: 4px 0; }
#ribbon { background: @chrome-translucent; border-bottom: 1px solid @border; }
#ribbon QStackedWidget, #ribbon QScrollArea, #ribbon QScrollArea > QWidget, #ribbon QScrollArea > QWidget > QWidget { background: transparent; }
#ribbon QToolButton, #ribbon QCheckBox, #ribbon QLabel { color: @text; }
#ribbon QToolButton { background: transparent; border: 1px solid transparent; border-radius: 4px; padding: 1px 5px; }
#ribbon QToolButton:hover { background: @bg-control-hover; }
#ribbon QToolButton:checked, #ribbon QToolButton:pressed { background: @bg-control-active; border-color: @border; }
#ribbon QToolButton:disabled { color: @text-muted; }
#ribbon QToolButton::menu-indicator { subcontrol-position: right bottom; width: 7px; }
#ribbonGroupLabel { color: @text-muted; font-size: 10px; }
#ribbonSeparator { color: @border; }
#ribbonTabs::tab { background: transparent; color: @text-muted; border: none; border-bottom: 2px solid transparent; padding: 5px 12px 4px 12px; }
#ribbonTabs::tab:hover { color: @text; }
#ribbonTabs::tab:selected { color: @text; font-weight: 600; border-bottom-color: @accent-fill; }
#formulaBar { background: @bg-raised; border-bottom: 1px solid @border; }
#formulaBar QLabel { color: @text; }
#formulaBar QLineEdit { background: @bg-paper; color: @text-on-paper; border: 1px solid @border; border-radius: 4px; padding: 2px 6px;
  selection-background-color: @accent-fill; selection-color: @text-on-accent; }
#dialogPanel QLineEdit { background: @bg-control; color: @text; border: 1px solid @border; border-radius: 5px; padding: 4px 6px;
  selection-background-color: @accent-fill; selection-color: @text-on-accent; }
#dialogPanel QLineEdit:focus { border-color: @accent-fill; }
#dialogPanel QScrollArea, #dialogPanel QScrollArea > QWidget > QWidget { background: transparent; }
QCheckBox { color: @text; }
QCheckBox::indicator { width: 13px; height: 13px; border: 1px solid @border; border-radius: 3px; background: @bg-control; }
QCheckBox::indicator:checked { background: @accent-fill; border-color: @accent; }
QScrollBar:vertical { width: 8px; background: transparent; }
QScrollBar::handle:vertical { background: @border; border-radius: 4px; min-height: 24px; }
#loadingIndicator { background: @bg-raised; border: 1px solid @border; border-radius: 8px; }
QProgressBar { background: @bg-sunken; border: 1px solid @border; border-radius: 4px; max-height: 8px; }
QProgressBar::chunk { background: @accent-fill; border-radius: 3px; }
QDialog { background: @bg-raised; }
QDialog[scrim="true"] { background: @overlay-scrim; }
#dialogPanel { background: @bg-raised; border: 1px solid @border; border-radius: 10px; }
#dialogPanel QLabel { background: transparent; }
#dialogHeading { font-size: 15px; font-weight: 600; }
#dialogKicker { color: @text-muted; font-size: 12px; font-weight: 600; }
#dialogBody { font-size: 13px; }
#dialogError { color: @danger; font-size: 12px; }
#updateStatus { color: @text-muted; font-size: 12px; }
#mutedSmall { color: @text-muted; font-size: 12px; }
#listEntry { text-align: left; }
)");
    // Longest names first, so "@bg-control-hover" is not taken for "@bg-control".
    QStringList names = ThemeVars::names();
    // Ordering is by length alone; two distinct names of equal length can never be prefixes of one
    // another, so their relative order does not matter.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    // Each pass replaces every occurrence of one name with qssColor's text for that colour. A
    // token in the template that matches no variable name stays in the sheet as literal @ text.
    for (const QString& name : names) css.replace(QLatin1Char('@') + name, qssColor(*v.get(name)));
    return css;
}

// Starts from a default-constructed QPalette, so any role not set here keeps Qt's default value.
// setColor without a group sets the Active, Inactive and Disabled groups together.
QPalette paletteFor(const ThemeVars& v) {
    QPalette p;
    p.setColor(QPalette::Window, v.bgChrome);
    p.setColor(QPalette::WindowText, v.text);
    p.setColor(QPalette::Base, v.bgControl);
    // Views that alternate row colours get the grid's band colour.
    p.setColor(QPalette::AlternateBase, v.gridBand);
    p.setColor(QPalette::Text, v.text);
    p.setColor(QPalette::PlaceholderText, v.textMuted);
    p.setColor(QPalette::Button, v.bgControl);
    p.setColor(QPalette::ButtonText, v.text);
    // Selection colours match the accent fill and text on accent used for selections in the style
    // sheet.
    p.setColor(QPalette::Highlight, v.accentFill);
    p.setColor(QPalette::HighlightedText, v.textOnAccent);
    p.setColor(QPalette::ToolTipBase, v.bgRaised);
    p.setColor(QPalette::ToolTipText, v.text);
    p.setColor(QPalette::Link, v.accent);
    // Mid takes the border colour, so styles that draw frames or separators from the palette match
    // the sheet's borders.
    p.setColor(QPalette::Mid, v.border);
    // These Disabled overrides must come after the group-less calls above; made earlier, those
    // calls would overwrite them with the normal text colour.
    p.setColor(QPalette::Disabled, QPalette::Text, v.textMuted);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, v.textMuted);
    p.setColor(QPalette::Disabled, QPalette::WindowText, v.textMuted);
    return p;
}

// Qt uses the first family in the list that is installed. The SansSerif style hint and the generic
// "sans-serif" entry cover systems that have none of the named ones.
QFont interfaceFont(int pixelSize) {
    QFont f;
    f.setFamilies({QStringLiteral("Avenir Next"), QStringLiteral("Segoe UI"), QStringLiteral("Helvetica Neue"),
                   QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")});
    f.setStyleHint(QFont::SansSerif);
    // A pixel size rather than a point size keeps the text in step with the px font sizes in the
    // style sheet.
    f.setPixelSize(pixelSize);
    return f;
}

}  // namespace qz
