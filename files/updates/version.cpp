/*
 * Parses and compares semantic version strings. parse strips an optional leading v and any build
 * metadata, splits the pre-release identifiers off at the first dash, and requires exactly three
 * numeric core parts. compareVersions compares the cores numerically first and then the
 * pre-release lists identifier by identifier. The identifiers are views into the caller's strings,
 * and each Version lives only inside one compare call.
 */
#include "files/updates/version.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qz::updates {

namespace {

struct Version {
    std::uint64_t core[3] = {0, 0, 0};
    std::vector<std::string_view> pre;  // dot-separated identifiers
};

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

std::optional<std::uint64_t> number(std::string_view s) {
    // More than 18 digits is refused so that n * 10 + digit cannot overflow 64 bits. A leading
    // zero is refused except in "0" itself, so "01" is not a valid part.
    if (!allDigits(s) || s.size() > 18 || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : s) n = n * 10 + static_cast<std::uint64_t>(c - '0');
    return n;
}

// Always yields at least one part. "1..2" gives an empty middle part, which both callers reject.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

std::optional<Version> parse(std::string_view text) {
    if (!text.empty() && (text[0] == 'v' || text[0] == 'V')) text.remove_prefix(1);
    // Example: "v1.2.3-beta.2+linux" becomes "1.2.3-beta.2", which parses to core 1, 2, 3 with
    // pre-release identifiers "beta" and "2".
    text = text.substr(0, text.find('+'));
    Version v;
    const std::size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        v.pre = split(text.substr(dash + 1), '.');
        for (std::string_view id : v.pre)
            if (id.empty()) return std::nullopt;
        text = text.substr(0, dash);
    }
    const auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    for (int i = 0; i < 3; ++i) {
        const auto n = number(core[static_cast<std::size_t>(i)]);
        if (!n) return std::nullopt;
        v.core[i] = *n;
    }
    return v;
}

int compareIdentifiers(std::string_view a, std::string_view b) {
    const bool an = allDigits(a), bn = allDigits(b);
    // Numeric identifiers compare by value. After leading zeros are dropped, the longer string is
    // the larger number, so "10" beats "9"; strings of equal length compare digit by digit.
    if (an && bn) {
        while (a.size() > 1 && a[0] == '0') a.remove_prefix(1);
        while (b.size() > 1 && b[0] == '0') b.remove_prefix(1);
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
    }
    if (an != bn) return an ? -1 : 1;  // numeric identifiers sort first
    return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

}  // namespace

std::optional<int> compareVersions(std::string_view a, std::string_view b) {
    const auto va = parse(a), vb = parse(b);
    if (!va || !vb) return std::nullopt;
    for (int i = 0; i < 3; ++i)
        if (va->core[i] != vb->core[i]) return va->core[i] < vb->core[i] ? -1 : 1;
    if (va->pre.empty() || vb->pre.empty()) {
        if (va->pre.empty() == vb->pre.empty()) return 0;
        return va->pre.empty() ? 1 : -1;  // a pre-release is older than its release
    }
    // When one list is a prefix of the other, the longer list is newer, so "1.0.0-alpha" is older
    // than "1.0.0-alpha.1".
    for (std::size_t i = 0; i < va->pre.size() && i < vb->pre.size(); ++i)
        if (int c = compareIdentifiers(va->pre[i], vb->pre[i])) return c;
    if (va->pre.size() == vb->pre.size()) return 0;
    return va->pre.size() < vb->pre.size() ? -1 : 1;
}

}  // namespace qz::updates
