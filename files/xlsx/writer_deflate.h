// Compressing a large part on several threads into one DEFLATE stream, and
// handing it to libzip as already-compressed data. zlib and libzip compress
// on one thread; the save of a big sheet is dominated by deflating it.
// Pieces are compressed independently (each primed with the 32 KiB before
// it) and joined at byte-aligned flush points, as parallel gzip tools do.
#pragma once

#include <zip.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qz {

struct DeflatedPart {
    std::string data;   // raw DEFLATE stream
    std::uint32_t crc = 0;
    std::uint64_t size = 0;  // inflated size
};

// Raw DEFLATE at `level` (1-9) of `text`, on up to `threads` threads.
DeflatedPart deflateParallel(std::string_view text, int level, unsigned threads);

// Text handed over in pieces of any size by `generate` (which calls its
// sink as often as it likes), compressed into one raw DEFLATE stream while
// it is produced: gathered into pieces of a few megabytes, each compressed
// on a worker thread (up to `threads` at once) primed with the 32 KiB before
// it. The text is never held whole. Small text (one piece) is compressed at
// the default level, larger at the fastest.
DeflatedPart deflateGenerated(const std::function<void(const std::function<void(std::string_view)>&)>& generate,
                              unsigned threads);

// A libzip source serving already-compressed data (it takes the part over);
// libzip stores it as is. Null on failure (the part is freed then).
zip_source_t* compressedSource(zip_t* archive, DeflatedPart part);

}  // namespace qz
