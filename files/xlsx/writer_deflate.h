// Compressing a large part on several threads into one DEFLATE stream, and
// handing it to libzip as already-compressed data. zlib and libzip compress
// on one thread; the save of a big sheet is dominated by deflating it.
// Pieces are compressed independently (each primed with the 32 KiB before
// it) and joined at byte-aligned flush points, as parallel gzip tools do.
#pragma once

#include <zip.h>

#include <cstdint>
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

// A libzip source serving already-compressed data (it takes the part over);
// libzip stores it as is. Null on failure (the part is freed then).
zip_source_t* compressedSource(zip_t* archive, DeflatedPart part);

}  // namespace qz
