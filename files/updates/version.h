// Release versions as semantic versions: MAJOR.MINOR.PATCH with an optional
// pre-release ("-beta.2", older than the release itself) and build metadata
// ("+linux", ignored when comparing). A leading "v" is accepted.
#pragma once

#include <optional>
#include <string_view>

namespace qz::updates {

// Negative when a is older than b, zero when equal, positive when newer;
// nothing when either is not a version.
std::optional<int> compareVersions(std::string_view a, std::string_view b);

}  // namespace qz::updates
