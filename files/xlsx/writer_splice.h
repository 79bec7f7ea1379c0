// Compressing a patched part by reusing the compressed form of the text it
// was patched from. A DEFLATE block decodes the same whatever follows it,
// and whatever precedes it as long as the 32 KiB before it are the same
// text: so the source's blocks that lie where the text did not change (and
// whose 32 KiB window did not either) are copied as they are, shifted to
// the bit where they now fall, and only the stretches around the changes
// are compressed again. Internal to the writer.
#pragma once

#include <optional>
#include <string_view>

#include "files/xlsx/package.h"
#include "files/xlsx/writer_deflate.h"

namespace qz {

// One raw DEFLATE stream of the text `generate` hands over (which it must
// hand over the same way each time it is called; it is called twice), made
// from `source`, the blocks of the stream `sourceText` was inflated from.
// Pieces handed over that are views into `sourceText` are known to be that
// text; others are compared with it. The stream goes to `emit` in pieces as
// it is made (into the result's data without it); the result carries the
// checksum and size of the text. Nothing, with nothing emitted, when
// splicing does not pay or cannot be done (blocks that are not what they
// should be, a stream other than `sourceText`'s, changes spread over more
// than a quarter of the text): the caller compresses the text whole then.
// Throws XlsxError when compressing fails once the stream has begun.
std::optional<DeflatedPart> spliceDeflate(const DeflateBlocks& source, std::string_view sourceText,
                                          const TextGenerator& generate,
                                          const std::function<void(std::string compressed)>& emit = {});

}  // namespace qz
