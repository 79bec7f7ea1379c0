#include "files/xlsx/writer_splice.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace qz {

namespace {

constexpr std::uint64_t kWindow = 32768;
// The spliced stream goes on in pieces of about this size, copied blocks a
// few at a time (each is a few tens of kilobytes).
constexpr std::size_t kEmitBytes = 1u << 20;
constexpr std::size_t kBlocksAtOnce = 16;

// A stretch of the new text, [begin, end): the source's text moved by
// `shift` (its position in the new text minus its position in the source),
// or text of its own.
struct Stretch {
    std::uint64_t begin = 0, end = 0;
    std::int64_t shift = 0;
    bool source = false;
};

void addStretch(std::vector<Stretch>& list, std::uint64_t begin, std::uint64_t end, bool source, std::int64_t shift) {
    if (begin == end) return;
    if (!list.empty() && list.back().source == source && (!source || list.back().shift == shift)) {
        list.back().end = end;
        return;
    }
    list.push_back({begin, end, source ? shift : 0, source});
}

// Up to 32 bits of a DEFLATE stream (least significant bit first) from `bit` on.
std::uint32_t readBits(std::string_view data, std::uint64_t bit, unsigned count) {
    std::uint64_t v = 0;
    const std::size_t at = static_cast<std::size_t>(bit >> 3);
    for (std::size_t k = 0; k < 5 && at + k < data.size(); ++k)
        v |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[at + k])) << (8 * k);
    return static_cast<std::uint32_t>((v >> (bit & 7)) & ((std::uint64_t{1} << count) - 1));
}

// A DEFLATE stream written bit by bit, least significant bit first.
class BitWriter {
public:
    std::string out;

    void put(std::uint32_t value, unsigned count) {
        acc_ |= static_cast<std::uint64_t>(value) << pending_;
        pending_ += count;
        while (pending_ >= 8) {
            out.push_back(static_cast<char>(acc_ & 0xFF));
            acc_ >>= 8;
            pending_ -= 8;
        }
    }
    void align() {
        if (pending_ > 0) out.push_back(static_cast<char>(acc_ & 0xFF));
        acc_ = 0;
        pending_ = 0;
    }
    // Bits [begin, end) of `data`, where they now fall.
    void copy(std::string_view data, std::uint64_t begin, std::uint64_t end) {
        // Up to the source's next byte boundary, then whole bytes, each
        // split over the two output bytes it now straddles.
        const unsigned lead = static_cast<unsigned>(std::min<std::uint64_t>((8 - (begin & 7)) & 7, end - begin));
        if (lead > 0) put(readBits(data, begin, lead), lead);
        begin += lead;
        const auto whole = static_cast<std::size_t>((end - begin) / 8);
        const auto* from = reinterpret_cast<const unsigned char*>(data.data()) + begin / 8;
        if (pending_ == 0) {
            out.append(reinterpret_cast<const char*>(from), whole);
        } else {
            const std::size_t at = out.size();
            out.resize(at + whole);
            auto* to = reinterpret_cast<unsigned char*>(out.data()) + at;
            std::uint32_t acc = static_cast<std::uint32_t>(acc_);
            for (std::size_t i = 0; i < whole; ++i) {
                acc |= static_cast<std::uint32_t>(from[i]) << pending_;
                to[i] = static_cast<unsigned char>(acc);
                acc >>= 8;
            }
            acc_ = acc;
        }
        begin += whole * std::uint64_t{8};
        if (end > begin) put(readBits(data, begin, static_cast<unsigned>(end - begin)), static_cast<unsigned>(end - begin));
    }
    // The bits of a partly written byte, taken over by a compressor.
    unsigned pendingCount() const { return pending_; }
    std::uint32_t takePending() {
        const auto v = static_cast<std::uint32_t>(acc_);
        acc_ = 0;
        pending_ = 0;
        return v;
    }

private:
    std::uint64_t acc_ = 0;
    unsigned pending_ = 0;
};

// Copies the source's blocks [first, last) as they decode (only checks
// them without `w`); false when one is not what a DEFLATE block can be.
bool copyBlocks(const DeflateBlocks& src, std::size_t first, std::size_t last, BitWriter* w) {
    const std::string_view data = src.stored;
    const std::size_t count = src.bits.size();
    for (std::size_t i = first; i < last; ++i) {
        const std::uint64_t begin = src.bits[i], end = i + 1 < count ? src.bits[i + 1] : src.endBit;
        if (end < begin + 3 || end > data.size() * std::uint64_t{8}) return false;
        const std::uint32_t header = readBits(data, begin, 3);
        const bool final = header & 1;
        if ((final && i + 1 != count) || (header >> 1) == 3) return false;
        if ((header >> 1) != 0) {
            if (w) w->copy(data, begin, end);
            continue;
        }
        // Stored data starts at a byte boundary: moved to another bit, the
        // block is written again around it. An empty one (a flush point)
        // decodes to nothing and is left out.
        const std::uint64_t at = (begin + 3 + 7) / 8;
        if (at + 4 > data.size()) return false;
        const std::uint32_t len = readBits(data, at * 8, 16), nlen = readBits(data, at * 8 + 16, 16);
        if (len != (~nlen & 0xFFFF) || (at + 4 + len) * 8 != end) return false;
        if (len == 0 && !final) continue;
        if (!w) continue;
        w->put(header, 3);
        w->align();
        w->out.append(data.substr(static_cast<std::size_t>(at), 4 + len));
    }
    return true;
}

// `text` compressed as the continuation of what `w` holds: primed with the
// bits of its last partial byte and the 32 KiB of text before it, ending on
// a byte boundary (or the stream's end when `last`).
bool compressStretch(std::string_view dictionary, std::string_view text, bool last, BitWriter& w) {
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    struct End {
        z_stream* z;
        ~End() { deflateEnd(z); }
    } end{&z};
    if (!dictionary.empty() && deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.data()),
                                                    static_cast<uInt>(dictionary.size())) != Z_OK)
        return false;
    if (w.pendingCount() > 0) {
        const int bits = static_cast<int>(w.pendingCount());
        if (deflatePrime(&z, bits, static_cast<int>(w.takePending())) != Z_OK) return false;
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    std::string buffer(deflateBound(&z, text.size()) + 64, '\0');
    int rc = Z_OK;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buffer.data());
        z.avail_out = static_cast<uInt>(buffer.size());
        rc = deflate(&z, flush);
        if (rc != Z_OK && rc != Z_STREAM_END) return false;
        w.out.append(buffer.data(), buffer.size() - z.avail_out);
    } while (last ? rc != Z_STREAM_END : z.avail_out == 0);
    return z.avail_in == 0;
}

// The checksum of the new text in pieces: either known, or a view into the
// source text whose checksum is still to be taken.
constexpr std::size_t kChecksumPiece = 1u << 20;
struct Checksummed {
    std::string_view text;
    uLong crc = 0;
    std::uint64_t size = 0;
};

uLong checksum(std::vector<Checksummed>& sums) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < sums.size(); i = next++)
            if (!sums[i].text.empty()) {
                sums[i].crc = crc32_z(0, reinterpret_cast<const Bytef*>(sums[i].text.data()), sums[i].text.size());
                sums[i].size = sums[i].text.size();
            }
    };
    std::vector<std::thread> helpers;
    const std::size_t threads = std::min<std::size_t>({sums.size(), std::max(1u, std::thread::hardware_concurrency()), 4});
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    for (std::thread& h : helpers) h.join();
    uLong crc = crc32(0, nullptr, 0);
    for (const Checksummed& c : sums) crc = crc32_combine(crc, c.crc, static_cast<z_off_t>(c.size));
    return crc;
}

// A stretch of the new text to compress again, with the 32 KiB before it.
struct Recompressed {
    std::uint64_t begin = 0, end = 0;
    std::string text;  // from max(begin - window, 0) to end
};

}  // namespace

std::optional<DeflatedPart> spliceDeflate(const DeflateBlocks& src, std::string_view sourceText,
                                          const TextGenerator& generate,
                                          const std::function<void(std::string compressed)>& emit) {
    const std::size_t count = src.bits.size();
    if (count == 0 || src.textOffsets.size() != count || src.textSize != sourceText.size() || src.bits[0] != 0 ||
        src.endBit > src.stored.size() * std::uint64_t{8})
        return std::nullopt;

    // Where the new text is the source's: pieces that are views into it are
    // known to be; other pieces are compared where the text before them stood.
    std::vector<Stretch> stretches;
    std::vector<Checksummed> sums;
    std::uint64_t size = 0;
    std::int64_t shift = 0;
    const auto sourceBegin = reinterpret_cast<std::uintptr_t>(sourceText.data());
    generate([&](std::string_view piece) {
        if (piece.empty()) return;
        const auto p = reinterpret_cast<std::uintptr_t>(piece.data());
        if (p >= sourceBegin && piece.size() <= sourceText.size() && p - sourceBegin <= sourceText.size() - piece.size()) {
            // The source's text outlives the pass: checksummed after it, on several threads.
            for (std::size_t at = 0; at < piece.size(); at += kChecksumPiece) sums.push_back({piece.substr(at, kChecksumPiece)});
            shift = static_cast<std::int64_t>(size) - static_cast<std::int64_t>(p - sourceBegin);
            addStretch(stretches, size, size + piece.size(), true, shift);
        } else {
            sums.push_back({{}, crc32_z(0, reinterpret_cast<const Bytef*>(piece.data()), piece.size()), piece.size()});
            const std::int64_t from = static_cast<std::int64_t>(size) - shift;
            std::size_t same = 0;
            if (from >= 0 && static_cast<std::uint64_t>(from) <= sourceText.size()) {
                const std::string_view there = sourceText.substr(static_cast<std::size_t>(from));
                const std::size_t n = std::min(there.size(), piece.size());
                same = static_cast<std::size_t>(std::mismatch(piece.begin(), piece.begin() + n, there.begin()).first - piece.begin());
            }
            addStretch(stretches, size, size + same, true, shift);
            addStretch(stretches, size + same, size + piece.size(), false, 0);
        }
        size += piece.size();
    });

    // The source's blocks that can be copied: each lies, with the 32 KiB
    // before it (or all the text before it, near the start), inside one
    // stretch of source text. Runs of them, in the new text's order.
    struct Run {
        std::size_t first, last;  // blocks [first, last)
        std::uint64_t begin, end;  // in the new text
    };
    const auto& offsets = src.textOffsets;
    auto blockEnd = [&](std::size_t i) { return i + 1 < count ? offsets[i + 1] : src.textSize; };
    std::vector<Run> runs;
    for (const Stretch& s : stretches) {
        if (!s.source) continue;
        const std::uint64_t from = s.begin - s.shift, to = s.end - s.shift;
        const std::uint64_t earliest = from == 0 ? 0 : from + kWindow;
        const std::size_t first = std::lower_bound(offsets.begin(), offsets.end(), earliest) - offsets.begin();
        const std::size_t starting = std::upper_bound(offsets.begin(), offsets.end(), to) - offsets.begin();
        std::size_t last = starting == count && src.textSize <= to ? count : (starting > 0 ? starting - 1 : 0);
        // The final block ends the stream: copied only where the text ends.
        if (last == count && src.textSize + s.shift != size) --last;
        if (first >= last) continue;
        runs.push_back({first, last, offsets[first] + s.shift, blockEnd(last - 1) + s.shift});
    }
    std::vector<Recompressed> again;
    std::uint64_t at = 0, recompressed = 0;
    for (const Run& r : runs) {
        if (r.begin > at) again.push_back({at, r.begin, {}});
        at = r.end;
    }
    if (at < size) again.push_back({at, size, {}});
    for (const Recompressed& g : again) recompressed += g.end - g.begin;
    if (runs.empty() || recompressed > size / 4) return std::nullopt;

    // The stretches compressed again, gathered from a second pass.
    std::size_t next = 0;
    at = 0;
    generate([&](std::string_view piece) {
        const std::uint64_t begin = at, end = at + piece.size();
        at = end;
        for (std::size_t i = next; i < again.size(); ++i) {
            Recompressed& g = again[i];
            const std::uint64_t from = g.begin > kWindow ? g.begin - kWindow : 0;
            if (from >= end) break;
            if (g.end <= begin) {
                next = i + 1;
                continue;
            }
            const std::uint64_t a = std::max(from, begin), b = std::min(g.end, end);
            if (a < b) g.text.append(piece.substr(static_cast<std::size_t>(a - begin), static_cast<std::size_t>(b - a)));
        }
    });
    if (at != size) return std::nullopt;
    for (const Recompressed& r : again)
        if (r.text.size() != r.end - (r.begin > kWindow ? r.begin - kWindow : 0)) return std::nullopt;
    // Every block to copy is checked before anything is handed on: from
    // here the stream is spliced or the save fails.
    for (const Run& r : runs)
        if (!copyBlocks(src, r.first, r.last, nullptr)) return std::nullopt;

    BitWriter w;
    DeflatedPart out;
    // Whole bytes go on once a megabyte has gathered (all of them when
    // there is no `emit`).
    auto spill = [&](bool all) {
        if (!emit || (!all && w.out.size() < kEmitBytes)) return;
        if (!w.out.empty()) emit(std::move(w.out));
        w.out = std::string();
    };
    std::size_t run = 0;
    bool ended = false;
    for (std::size_t g = 0; run < runs.size() || g < again.size();) {
        if (g < again.size() && (run == runs.size() || again[g].begin < runs[run].begin)) {
            const Recompressed& r = again[g++];
            const std::string_view all = r.text;
            const auto split = static_cast<std::size_t>(r.begin - (r.begin > kWindow ? r.begin - kWindow : 0));
            ended = r.end == size;
            if (!compressStretch(all.substr(0, split), all.substr(split), ended, w))
                throw XlsxError("Could not compress a part of the workbook.");
        } else {
            const Run& r = runs[run++];
            for (std::size_t b = r.first; b < r.last; b += kBlocksAtOnce) {
                copyBlocks(src, b, std::min(r.last, b + kBlocksAtOnce), &w);
                spill(false);
            }
            ended = r.last == count;
        }
        spill(false);
    }
    // Text that ends where a copied block ended: an empty final block
    // (fixed codes, just the end-of-block code) closes the stream.
    if (!ended) {
        w.put(3, 3);
        w.put(0, 7);
    }
    w.align();
    spill(true);
    out.data = std::move(w.out);
    out.crc = static_cast<std::uint32_t>(checksum(sums));
    out.size = size;
    return out;
}

}  // namespace qz
