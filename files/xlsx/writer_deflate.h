// Compressing a generated part on several threads into one DEFLATE stream
// while it is produced, and handing it to libzip as already-compressed data.
// zlib and libzip compress on one thread; the save of a big sheet is
// dominated by deflating it. Pieces are compressed independently (each
// primed with the 32 KiB before it) and joined at byte-aligned flush points,
// as parallel gzip tools do.
#pragma once

#include <zip.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qz {

using TextGenerator = std::function<void(const std::function<void(std::string_view)>& sink)>;

struct DeflatedPart {
    std::string data;   // raw DEFLATE stream
    std::uint32_t crc = 0;
    std::uint64_t size = 0;  // inflated size
};

// Text handed over in pieces of any size by `generate` (which calls its
// sink as often as it likes), compressed into one raw DEFLATE stream while
// it is produced: gathered into pieces of a couple of megabytes, each
// compressed on a worker thread (up to `threads` at once) primed with the
// 32 KiB before it, and handed to `emit` in order as they are done. The text
// is never held whole. Small text (one piece) is compressed at the default
// level, larger at the fastest. Returns the checksum and inflated size in
// `crc` and `size` (no data).
DeflatedPart deflateStreaming(const TextGenerator& generate, unsigned threads,
                              const std::function<void(std::string compressed)>& emit);

// A libzip source serving already-compressed data (it takes the part over);
// libzip stores it as is. Null on failure (the part is freed then).
zip_source_t* compressedSource(zip_t* archive, DeflatedPart part);

// A compressed form of a part made some other way than compressing its
// text whole, handed to `emit` in pieces: its checksum and size, or nothing
// (with nothing emitted) when that other way does not serve.
using ReusedCompression =
    std::function<std::optional<DeflatedPart>(const std::function<void(std::string compressed)>& emit)>;

// A libzip source serving the DEFLATE stream of a generated part as libzip
// reads it: `generate` runs on a thread of its own, at most a few pieces
// ahead of the reader. What the generator throws ends the read and is kept
// in `failure`. `reuse`, when set, is tried first on that thread. Null on
// failure.
zip_source_t* generatedSource(zip_t* archive, TextGenerator generate, unsigned threads,
                              std::shared_ptr<std::exception_ptr> failure, ReusedCompression reuse = {});

}  // namespace qz
