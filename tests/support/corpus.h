// Real packages written by other programs, kept beside the repository in ../shared/corpus.
#pragma once

#include <string>

namespace qz::test {

inline std::string corpusDir() { return std::string(QZ_SOURCE_DIR) + "/../shared/corpus"; }

// Why a corpus test fails when the corpus is not there: a missing corpus must not pass as green.
inline std::string corpusMissing() { return "the corpus is missing: expected at " + corpusDir(); }

}  // namespace qz::test
