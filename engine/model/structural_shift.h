// One insertion or deletion of rows or columns, as a record: which cells move
// and by how much. Reference rewriting (engine/edits/refshift.h) interprets
// it; sheets keep a log of them for the package writer.
#pragma once

#include <climits>

namespace qz {

// Cells move along one axis: those at or past `edge` by `delta`. A negative
// delta deletes the band edge + delta … edge − 1. Block shifts limit the move
// to cells whose other coordinate lies in acrossLo … acrossHi.
struct StructuralShift {
    bool rows = true;
    long long edge = 1;
    long long delta = 0;
    long long acrossLo = 1, acrossHi = LLONG_MAX;

    bool deletes() const { return delta < 0; }
    long long bandFirst() const { return edge + delta; }  // deleted band, when deleting
    long long bandLast() const { return edge - 1; }
    bool coversAcross(long long lo, long long hi) const { return lo >= acrossLo && hi <= acrossHi; }
    bool operator==(const StructuralShift&) const = default;
};

}  // namespace qz
