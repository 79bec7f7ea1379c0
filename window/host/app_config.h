// The product configuration, fixed when the program is built.
#pragma once

namespace qz::app {

inline constexpr const char* kProductName = "QZ Rare";
inline constexpr const char* kVersion = "0.5.8";
inline constexpr const char* kDescription = "QZ Rare, a desktop spreadsheet app simpler than Excel";
inline constexpr const char* kIdentifier = "com.cellvane.desktop";

inline constexpr const char* kMainLabel = "main";
inline constexpr const char* kWindowTitle = "QZ Rare";
inline constexpr int kMainWidth = 1400, kMainHeight = 900;
inline constexpr int kMainMinWidth = 900, kMainMinHeight = 600;
// Windows opened from the view (New Window) are labelled with this prefix.
inline constexpr const char* kWindowLabelPrefix = "cellvane-";
inline constexpr int kExtraWidth = 1200, kExtraHeight = 800;

// Delay between a desktop open request and its `app-open-path` event.
inline constexpr int kOpenPathDelayMs = 400;

}  // namespace qz::app
