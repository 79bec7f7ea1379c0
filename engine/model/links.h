// External links as a workbook records them, and the match report of a
// recalculation against the values a file stored.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace qz {

// ---- links and the match report -------------------------------------------

struct ExternalRef {
    std::string file;
    std::optional<int> index;
    std::optional<std::string> path;
    bool operator==(const ExternalRef&) const = default;
};

struct ExternalLink {
    int index = 1;
    std::string target;
    std::string displayName;
    std::string status = "unknown";  // unknown, ok, missing
    std::optional<std::string> resolvedPath;
    bool operator==(const ExternalLink&) const = default;
};

struct FunctionMatch {
    int total = 0;
    int matched = 0;
    bool operator==(const FunctionMatch&) const = default;
};

struct MatchReport {
    int total = 0, matched = 0, mismatched = 0, errors = 0, skipped = 0;
    std::map<std::string, FunctionMatch> byFunction;
    double percent = 100;
    bool operator==(const MatchReport&) const = default;
};

}  // namespace qz
