/*
 * Opens an in-memory zip archive with libzip and reads its entries through zlib, within bounds on
 * size and expansion, and provides the part-path and relationship helpers. The constructor indexes
 * the entry names, and entryFor maps a requested path onto one of them. Every read goes through
 * Impl::read, which checks the stored method and inflates deflated data with inflateEntry or
 * copies stored data as it stands. It charges the result to a running total that all reads of one
 * package share, and can check the CRC. readBytes and readPart collect the chunks into a string,
 * readChunks passes them straight to a sink, and readChunksAhead runs the read on a second thread
 * that feeds a bounded ChunkQueue.
 */
#include "files/xlsx/package.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "engine/model/ascii_case.h"
#include "files/xlsx/xmlread.h"

namespace qz {

// The state behind a Package: the shared bytes that libzip reads where they stand, the open
// archive, the entry names in archive order, an exact name-to-index lookup, and a
// folded-name-to-entry lookup. `total` is mutable because const reads add to it, and the
// maxTotalBytes budget is judged against it across every read.
struct Package::Impl {
    std::shared_ptr<const std::string> bytes;
    PackageLimits limits;
    zip_t* archive = nullptr;
    std::vector<std::string> names;
    std::unordered_map<std::string, zip_uint64_t> index;
    std::unordered_map<std::string, std::string> folded;  // foldPartName -> entry name
    mutable std::uint64_t total = 0;

    ~Impl() {
        if (archive) zip_discard(archive);
    }

    // With `verifyChecksum`, data whose checksum differs from the
    // directory's fails as damaged once it has all been handed on.
    void read(const std::string& name, const ChunkSink& sink, bool verifyChecksum = false,
              DeflateBlocks* blocks = nullptr) const;
};

namespace {

// The message is copied before zip_error_fini releases the error's storage, so the returned text
// does not depend on it.
std::string zipErrorText(zip_error_t* err) {
    std::string text = zip_error_strerror(err);
    zip_error_fini(err);
    return text;
}

}  // namespace

Package::Package(std::shared_ptr<const std::string> bytes, PackageLimits limits) : impl_(std::make_unique<Impl>()) {
    // A null pointer becomes an empty string, so the buffer handed to libzip below always comes
    // from a live string.
    impl_->bytes = bytes ? std::move(bytes) : std::make_shared<const std::string>();
    impl_->limits = limits;
    zip_error_t err;
    zip_error_init(&err);
    // The buffer is borrowed (freep = 0); impl_->bytes keeps it alive.
    zip_source_t* src = zip_source_buffer_create(impl_->bytes->data(), impl_->bytes->size(), 0, &err);
    if (!src) throw XlsxError(zipErrorText(&err));
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &err);
    if (!za) {
        // zip_open_from_source takes the source only when it succeeds, so a failed open frees it
        // here.
        zip_source_free(src);
        throw XlsxError(zipErrorText(&err));
    }
    zip_error_fini(&err);
    impl_->archive = za;
    // A negative count (an error) reserves nothing and the loop below does not run.
    zip_int64_t n = zip_get_num_entries(za, 0);
    impl_->names.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(n, 0)));
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        // An entry whose name libzip cannot give is left out of names and of both lookups.
        if (!name) continue;
        impl_->names.emplace_back(name);
        // With duplicate names the first entry wins, as a name lookup would.
        impl_->index.emplace(name, static_cast<zip_uint64_t>(i));
        // Names that fold alike (Sheet1.xml and SHEET1.XML) map to the first of them, which is the
        // entry entryFor's last step returns.
        impl_->folded.emplace(foldPartName(name), name);
    }
}

Package::~Package() = default;
Package::Package(Package&&) noexcept = default;
Package& Package::operator=(Package&&) noexcept = default;

const std::vector<std::string>& Package::names() const { return impl_->names; }
const std::shared_ptr<const std::string>& Package::source() const { return impl_->bytes; }
std::uint64_t Package::bytesRead() const { return impl_->total; }

// Example: "/XL\Workbook.xml" misses as given and again without its "/", then folds to
// "xl/workbook.xml" and returns that entry's real name.
std::optional<std::string> Package::entryFor(std::string_view path) const {
    std::string key(path);
    if (impl_->index.count(key)) return key;
    if (!path.empty() && path.front() == '/') {
        key.erase(0, 1);
        if (impl_->index.count(key)) return key;
    }
    // As readers of the format do: letter case and backslashes do not matter.
    if (auto it = impl_->folded.find(foldPartName(path)); it != impl_->folded.end()) return it->second;
    return std::nullopt;
}

namespace {

// Inflates a DEFLATE entry from its stored bytes, handing the output to
// `sink` piece by piece and checking the bounds as it grows: the ratio is
// judged against the compressed bytes consumed so far, so a bomb is refused
// after its first megabytes, not at the budget. The checksum is not
// compared: a wrong CRC field (seen in files other programs open) leaves
// complete data, which the XML reader then judges. Returns the bytes inflated.
std::uint64_t inflateEntry(zip_file_t* f, const std::string& name, std::uint64_t budget, const PackageLimits& limits,
                           const ChunkSink& sink, DeflateBlocks* blocks, const ChunkSink& storedSink) {
    z_stream zs{};
    // Negative window bits select raw DEFLATE with no zlib header, the form zip entries store. The
    // file is opened with ZIP_FL_COMPRESSED, so zip_fread yields exactly these bytes.
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) throw XlsxError(damagedPartOpenMessage(name));
    if (blocks) {
        // Both lists start with the first block at bit 0 and text offset 0, so bits.back() below
        // always exists.
        blocks->bits = {0};
        blocks->textOffsets = {0};
    }
    // inflateEnd runs on every exit from this function, including each throw.
    struct End {
        z_stream* zs;
        ~End() { inflateEnd(zs); }
    } end{&zs};
    std::vector<unsigned char> in(1 << 16);
    // At most this much output per step, so the ratio is judged often.
    std::vector<char> out(256u << 10);
    std::uint64_t consumed = 0, produced = 0;
    bool finished = false;
    // Reads 64 KiB of stored bytes at a time until the stream ends or the input is exhausted.
    for (bool drained = false; !finished && !drained;) {
        zip_int64_t got = zip_fread(f, in.data(), in.size());
        if (got < 0) throw XlsxError(damagedPartOpenMessage(name));
        // With no input left, what zlib holds is still decoded.
        drained = got == 0;
        // Stored bytes go to storedSink before they are inflated, so the caller sees every
        // compressed byte that zlib is given.
        if (blocks) storedSink(std::string_view(reinterpret_cast<const char*>(in.data()), static_cast<std::size_t>(got)));
        zs.next_in = in.data();
        zs.avail_in = static_cast<uInt>(got);
        // Inflates this input in output steps of at most 256 KiB. Once drained, it keeps calling
        // inflate without input until zlib reports the end or can make no progress.
        while ((zs.avail_in > 0 || drained) && !finished) {
            zs.next_out = reinterpret_cast<Bytef*>(out.data());
            zs.avail_out = static_cast<uInt>(out.size());
            const uInt before = zs.avail_in;
            // Z_BLOCK stops at each block's end, where the bit position is known.
            int rc = inflate(&zs, blocks ? Z_BLOCK : Z_NO_FLUSH);
            consumed += before - zs.avail_in;
            const std::size_t n = out.size() - zs.avail_out;
            produced += n;
            if (rc == Z_STREAM_END) finished = true;
            else if (rc == Z_BUF_ERROR && drained) break;
            else if (rc != Z_OK && rc != Z_BUF_ERROR) throw XlsxError(damagedPartOpenMessage(name));
            if (blocks) {
                // The low three bits of data_type count the unused bits of the last byte taken.
                // Example: 1000 bytes consumed with 3 unused gives bit 7997.
                const std::uint64_t bit = consumed * 8 - static_cast<unsigned>(zs.data_type & 7);
                if (finished) blocks->endBit = bit;
                // 128: at a block's end; 64: that block was the last.
                else if ((zs.data_type & 128) && !(zs.data_type & 64) && bit > blocks->bits.back()) {
                    blocks->bits.push_back(bit);
                    blocks->textOffsets.push_back(produced);
                }
            }
            // The budget is what remained of maxTotalBytes before this read. The check comes
            // before the sink call, so the sink never receives bytes past it.
            if (produced > budget) throw XlsxError(kPackageTooLargeMessage);
            // With the default limits, the ratio is judged here only past 32 MiB. Example: 40 MiB
            // produced from 30 KiB consumed exceeds 1000 × 30 KiB (about 29.3 MiB) and fails.
            // max(consumed, 1) keeps the product from being zero.
            if (produced > std::max(limits.ratioCheckAbove, limits.ratioCheckWhileInflatingAbove) &&
                produced > limits.maxRatio * std::max<std::uint64_t>(consumed, 1))
                throw XlsxError(kPackageBombMessage);
            if (n) sink(std::string_view(out.data(), n));
        }
    }
    // Input exhausted before the stream's end (truncated data) fails as damaged.
    if (!finished) throw XlsxError(damagedPartOpenMessage(name));
    if (blocks) blocks->textSize = produced;
    // The whole part is judged at the lower threshold. Example: 2 MiB from 1 KiB is a ratio near
    // 2048; it passed the in-flight check below 32 MiB but fails here.
    if (produced > limits.ratioCheckAbove && produced > limits.maxRatio * std::max<std::uint64_t>(consumed, 1))
        throw XlsxError(kPackageBombMessage);
    return produced;
}

// Closes the entry on every exit path of read.
struct FileCloser {
    zip_file_t* f;
    ~FileCloser() {
        if (f) zip_fclose(f);
    }
};

// Reads `size` bytes at `at`, least significant first. The caller must have checked that they lie
// within `bytes`.
std::uint32_t littleEndian(std::string_view bytes, std::size_t at, unsigned size) {
    std::uint32_t v = 0;
    for (unsigned k = 0; k < size; ++k) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + k])) << (8 * k);
    return v;
}

// Where the data of the archive's `index`-th entry (in directory order, as
// libzip counts them) starts in `bytes`, read from the directory and the
// entry's local header; nothing for what this does not follow (Zip64).
// A hint: the caller compares the bytes it reads with what stands there.
std::optional<std::uint64_t> dataOffset(std::string_view bytes, zip_uint64_t index) {
    // 22 bytes is the fixed size of the end-of-directory record. The search runs backward from the
    // last place the record could start, at most 65535 further bytes (the longest archive
    // comment), and stops at `stop` inclusive.
    if (bytes.size() < 22) return std::nullopt;
    std::size_t end = bytes.size() - 22;
    const std::size_t stop = bytes.size() > 22 + 65535 ? bytes.size() - 22 - 65535 : 0;
    while (bytes.substr(end, 4) != std::string_view("PK\x05\x06", 4)) {
        if (end == stop) return std::nullopt;
        --end;
    }
    // The directory's offset is at +16 and the entry count at +10. The value 0xFFFFFFFF marks
    // Zip64, which this function does not follow.
    std::uint64_t at = littleEndian(bytes, end + 16, 4);
    if (at == 0xFFFFFFFFu || index >= littleEndian(bytes, end + 10, 2)) return std::nullopt;
    for (zip_uint64_t i = 0;; ++i) {
        if (at + 46 > bytes.size() || bytes.substr(at, 4) != std::string_view("PK\x01\x02", 4)) return std::nullopt;
        if (i == index) break;
        // Each directory header is 46 fixed bytes plus the name, extra-field and comment lengths
        // stored at +28, +30 and +32.
        at += 46 + littleEndian(bytes, at + 28, 2) + littleEndian(bytes, at + 30, 2) + littleEndian(bytes, at + 32, 2);
    }
    // The local header's offset is at +42. Its data follows 30 fixed bytes plus the name and extra
    // lengths at +26 and +28.
    const std::uint64_t local = littleEndian(bytes, at + 42, 4);
    if (local == 0xFFFFFFFFu || local + 30 > bytes.size() || bytes.substr(local, 4) != std::string_view("PK\x03\x04", 4))
        return std::nullopt;
    const std::uint64_t data = local + 30 + littleEndian(bytes, local + 26, 2) + littleEndian(bytes, local + 28, 2);
    if (data > bytes.size()) return std::nullopt;
    return data;
}

}  // namespace

void Package::Impl::read(const std::string& name, const ChunkSink& outerSink, bool verifyChecksum,
                         DeflateBlocks* blocks) const {
    // index.at throws std::out_of_range for an unknown name; every caller passes a name that
    // entryFor returned.
    zip_uint64_t idx = index.at(name);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, idx, 0, &st) != 0) throw XlsxError(damagedPartOpenMessage(name));
    // Example: with a 1 GiB limit and 900 MiB already read, this entry may produce 124 MiB. Once
    // the limit is spent, the budget is 0.
    std::uint64_t budget = limits.maxTotalBytes > total ? limits.maxTotalBytes - total : 0;
    const std::uint64_t hint = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    const bool deflated = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_DEFLATE;
    const bool stored = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE;
    // Any method other than store or deflate fails as damaged.
    if (!deflated && !stored) throw XlsxError(damagedPartOpenMessage(name));
    // With ZIP_FL_COMPRESSED, libzip neither inflates nor checks the CRC; this function does both
    // itself.
    FileCloser file{zip_fopen_index(archive, idx, ZIP_FL_COMPRESSED)};
    if (!file.f) throw XlsxError(damagedPartOpenMessage(name));
    uLong crc = crc32(0, nullptr, 0);
    // When verifying, the running CRC is updated with each chunk before the chunk is passed on.
    const ChunkSink checksummed = [&](std::string_view chunk) {
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(chunk.data()), chunk.size());
        outerSink(chunk);
    };
    const ChunkSink& sink = verifyChecksum ? checksummed : outerSink;
    const auto checkSum = [&] {
        // Runs only after all data has been handed on. When verifying, an entry whose directory
        // gives no CRC fails as well.
        if (verifyChecksum && (!(st.valid & ZIP_STAT_CRC) || crc != st.crc)) throw XlsxError(damagedPartOpenMessage(name));
    };
    if (deflated) {
        // The data as stored is the archive's own bytes where they stand
        // (found through the directory, confirmed as it is read), else a copy.
        const std::string_view all = *bytes;
        // The offset is looked up only when blocks are wanted; without it, the stored bytes are
        // noted as a copy.
        const std::optional<std::uint64_t> at = blocks ? dataOffset(all, idx) : std::nullopt;
        bool inPlace = at.has_value();
        std::string copy;
        std::uint64_t seen = 0;
        // Each stored chunk is compared with the archive bytes where it should stand. At the first
        // mismatch, the part matched so far is copied and appending continues, so `copy` then
        // holds every stored byte seen. Example: at 1000 with 65536 seen, a mismatch copies bytes
        // [1000, 66536) and then appends the chunk.
        const ChunkSink noteStored = [&](std::string_view chunk) {
            if (inPlace && (*at + seen + chunk.size() > all.size() || all.substr(*at + seen, chunk.size()) != chunk)) {
                inPlace = false;
                copy.assign(all.substr(*at, seen));
            }
            if (!inPlace) copy.append(chunk);
            seen += chunk.size();
        };
        total += inflateEntry(file.f, name, budget, limits, sink, blocks, noteStored);
        if (blocks) {
            // `owner` keeps alive the bytes that `stored` views: the package's own buffer, or the
            // copy.
            blocks->owner = inPlace ? bytes : std::make_shared<const std::string>(std::move(copy));
            blocks->stored = inPlace ? all.substr(*at, seen) : std::string_view(*blocks->owner);
        }
        checkSum();
        return;
    }
    // Stored data is read as it stands, as far as the budget allows.
    std::vector<char> buf(256u << 10);
    std::uint64_t got = 0;
    // The extra byte lets an overrun of the budget be caught. Example: with budget 5 and a claimed
    // size of 10, up to 6 bytes are read, and the sixth throws.
    const std::uint64_t want = std::min<std::uint64_t>(hint, budget) + 1;
    while (got < want) {
        zip_int64_t n = zip_fread(file.f, buf.data(), std::min<std::uint64_t>(buf.size(), want - got));
        if (n < 0) throw XlsxError(damagedPartOpenMessage(name));
        if (n == 0) break;
        got += static_cast<std::uint64_t>(n);
        if (got > budget) throw XlsxError(kPackageTooLargeMessage);
        sink(std::string_view(buf.data(), static_cast<std::size_t>(n)));
    }
    // The total is charged only after a read completes; a read that throws adds nothing.
    total += got;
    checkSum();
}

// Reads without checksum or block notes; `sink` runs on the calling thread during the read.
bool Package::readChunks(std::string_view path, const ChunkSink& sink) const {
    auto name = entryFor(path);
    if (!name) return false;
    impl_->read(*name, sink);
    return true;
}

namespace {

// Chunks handed from the inflating thread to the reading one, at most
// `capacity` waiting at once.
class ChunkQueue {
public:
    // One condition variable serves both sides, so every change notifies all waiters.
    explicit ChunkQueue(std::size_t capacity) : capacity_(capacity) {}

    // False once the reader has stopped taking chunks.
    bool push(std::string_view chunk) {
        std::unique_lock lock(mutex_);
        // Waits for room, or for the reader to stop, in which case the chunk is dropped.
        changed_.wait(lock, [&] { return chunks_.size() < capacity_ || stopped_; });
        if (stopped_) return false;
        chunks_.emplace_back(chunk);
        changed_.notify_all();
        return true;
    }
    void finish(std::exception_ptr error) {
        std::lock_guard lock(mutex_);
        finished_ = true;
        error_ = std::move(error);
        changed_.notify_all();
    }
    void stop() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
    // The next chunk, or nothing at the end (rethrowing what the inflating thread met).
    std::optional<std::string> pop() {
        std::unique_lock lock(mutex_);
        // Chunks queued before finish are still delivered; the end, or the error, comes only after
        // them.
        changed_.wait(lock, [&] { return !chunks_.empty() || finished_; });
        if (chunks_.empty()) {
            if (error_) std::rethrow_exception(error_);
            return std::nullopt;
        }
        std::string chunk = std::move(chunks_.front());
        chunks_.pop_front();
        // Wakes a push that is waiting for room.
        changed_.notify_all();
        return chunk;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> chunks_;
    std::size_t capacity_;
    bool finished_ = false, stopped_ = false;
    std::exception_ptr error_;
};

// Thrown only to unwind out of read once the reader stops taking chunks.
struct StopReading {};

}  // namespace

bool Package::readChunksAhead(std::string_view path, const ChunkSink& sink, bool verifyChecksum) const {
    auto name = entryFor(path);
    if (!name) return false;
    // With a capacity of 4, at most four chunks of up to 256 KiB wait ahead of `sink`.
    ChunkQueue queue(4);
    // The thread captures by reference. Both paths below join it before returning, so `name`,
    // `queue` and the package outlive it, and its update of the total is seen afterwards.
    std::thread inflater([&] {
        try {
            impl_->read(
                *name,
                [&](std::string_view chunk) {
                    // Unwinding from here closes the entry and the zlib state inside read. The
                    // catch below reports this as a plain end.
                    if (!queue.push(chunk)) throw StopReading{};
                },
                verifyChecksum);
            queue.finish(nullptr);
        } catch (const StopReading&) {
            queue.finish(nullptr);
        } catch (...) {
            // Any other failure is carried to the reading thread, where pop rethrows it.
            queue.finish(std::current_exception());
        }
    });
    try {
        while (auto chunk = queue.pop()) sink(*chunk);
    } catch (...) {
        // When `sink` or pop throws, stop wakes a blocked push, which returns false and ends the
        // thread. It is joined before the exception goes on.
        queue.stop();
        inflater.join();
        throw;
    }
    inflater.join();
    return true;
}

std::optional<Package::EntryInfo> Package::infoOf(std::string_view path) const {
    auto name = entryFor(path);
    if (!name) return std::nullopt;
    zip_stat_t st;
    zip_stat_init(&st);
    EntryInfo info;
    // A failed stat still gives an EntryInfo, with every field zero, rather than nothing.
    if (zip_stat_index(impl_->archive, impl_->index.at(*name), 0, &st) != 0) return info;
    if (st.valid & ZIP_STAT_SIZE) info.size = st.size;
    if (st.valid & ZIP_STAT_COMP_SIZE) info.compressedSize = st.comp_size;
    if (st.valid & ZIP_STAT_CRC) info.crc = st.crc;
    if (st.valid & ZIP_STAT_COMP_METHOD) info.method = st.comp_method;
    return info;
}

std::optional<std::string> Package::readBytes(std::string_view path, DeflateBlocks* blocks) const {
    auto name = entryFor(path);
    if (!name) return std::nullopt;
    std::string out;
    // The size the archive claims is a hint only: trusted up to 64 MB at
    // first, and in full (within what one open may inflate) once the part
    // has filled half that, so a big part is not copied as it grows.
    auto info = infoOf(*name);
    constexpr std::uint64_t kFirstHint = 64u << 20;
    // The claim is capped at maxTotalBytes and is 0 when the directory gives no size.
    const std::uint64_t claimed = info ? std::min(info->size, impl_->limits.maxTotalBytes) : 0;
    if (claimed) out.reserve(static_cast<std::size_t>(std::min(claimed, kFirstHint)));
    // Reset first, so an entry stored without compression leaves `blocks` empty.
    if (blocks) *blocks = DeflateBlocks{};
    impl_->read(*name, [&](std::string_view chunk) {
        // Example: with 200 MiB claimed, 64 MiB is reserved first. When a chunk would overflow
        // that reserve (by then past 32 MiB), the reserve jumps to 200 MiB at once.
        if (out.size() + chunk.size() > out.capacity() && claimed > out.capacity() && out.size() >= kFirstHint / 2)
            out.reserve(static_cast<std::size_t>(std::max<std::uint64_t>(claimed, out.size() + chunk.size())));
        out.append(chunk);
    }, false, blocks);
    return out;
}

std::optional<std::string> Package::readPart(std::string_view path) const {
    auto bytes = readBytes(path);
    if (bytes && bytes->size() >= 3 && static_cast<unsigned char>((*bytes)[0]) == 0xEF &&
        static_cast<unsigned char>((*bytes)[1]) == 0xBB && static_cast<unsigned char>((*bytes)[2]) == 0xBF)
        bytes->erase(0, 3);
    return bytes;
}

// Example: "\XL\Sheet.XML" becomes "/xl/sheet.xml" and then "xl/sheet.xml"; only one leading "/"
// is removed.
std::string foldPartName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) out += c == '\\' ? '/' : ascii::lower(c);
    if (!out.empty() && out.front() == '/') out.erase(0, 1);
    return out;
}

std::string damagedPartOpenMessage(std::string_view part) {
    return "This file cannot be opened: its part \"" + std::string(part) + "\" is damaged.";
}

std::string damagedPartMessage(std::string_view part) {
    return "This workbook cannot be saved: its part \"" + std::string(part) +
           "\" is damaged in the original file (its compressed data cannot be read).";
}

std::string damagedSheetListMessage(std::string_view part) {
    return "This workbook cannot be saved: its part \"" + std::string(part) + "\" is damaged (its sheet list cannot be read).";
}

std::string damagedStylesMessage(std::string_view part) {
    return "This workbook cannot be saved with new formats: its part \"" + std::string(part) +
           "\" is damaged, and formats added to it would not read back.";
}

// ---- paths -------------------------------------------------------------------

std::string normalizePartPath(std::string_view path) {
    // The views point into `p`, which lives until `out` is built.
    std::vector<std::string_view> parts;
    std::string p(path);
    std::replace(p.begin(), p.end(), '\\', '/');
    std::string_view rest(p);
    while (true) {
        auto slash = rest.find('/');
        std::string_view seg = rest.substr(0, slash);
        // A ".." at the top is dropped: "../a.xml" gives "a.xml", and
        // "xl\worksheets/../styles.xml" gives "xl/styles.xml".
        if (seg == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    return out;
}

std::string resolveWorkbookTarget(std::string_view target) {
    // Only one prefix is stripped, and the "xl/" test is case-sensitive. Example:
    // "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml".
    if (target.starts_with("./")) target.remove_prefix(2);
    else if (target.starts_with("/")) target.remove_prefix(1);
    std::string t(target);
    if (!t.starts_with("xl/")) t = "xl/" + t;
    return normalizePartPath(t);
}

std::string resolveRelativeTarget(std::string_view fromPart, std::string_view target) {
    std::string t(target);
    std::replace(t.begin(), t.end(), '\\', '/');
    if (t.starts_with("/")) return normalizePartPath(t);
    auto slash = fromPart.rfind('/');
    // With no "/" in fromPart (including ""), the target resolves from the package root.
    std::string dir = slash == std::string_view::npos ? std::string() : std::string(fromPart.substr(0, slash + 1));
    return normalizePartPath(dir + t);
}

std::string relationshipsPathFor(std::string_view partPath) {
    auto slash = partPath.rfind('/');
    // Examples: "a.xml" gives "_rels/a.xml.rels", and "" gives "_rels/.rels".
    if (slash == std::string_view::npos) return "_rels/" + std::string(partPath) + ".rels";
    return std::string(partPath.substr(0, slash + 1)) + "_rels/" + std::string(partPath.substr(slash + 1)) + ".rels";
}

std::string workbookPartPath(const Package& pkg) {
    if (auto rels = pkg.readPart("_rels/.rels"))
        for (const Relationship& r : readRelationshipList(*rels)) {
            // Other types and external targets are skipped; the first target that exists in the
            // package wins.
            if (!r.type.ends_with("/officeDocument") || r.targetMode == "External") continue;
            std::string path = resolveRelativeTarget("", r.target);
            if (pkg.contains(path)) return path;
        }
    return kDefaultWorkbookPart;
}

std::string resolveFromWorkbook(std::string_view workbookPath, std::string_view target) {
    // The test ignores case, so "XL/Workbook.xml" also takes the resolver that prefixes "xl/".
    if (ascii::equalsIgnoreCase(workbookPath, kDefaultWorkbookPart)) return resolveWorkbookTarget(target);
    return resolveRelativeTarget(workbookPath, target);
}

std::string workbookRelatedPart(const Package& pkg, std::string_view workbookPath, std::string_view relsText,
                                std::string_view typeSuffix, std::string_view fileName) {
    for (const Relationship& r : readRelationshipList(relsText))
        if (r.type.ends_with(typeSuffix) && pkg.contains(resolveFromWorkbook(workbookPath, r.target)))
            return resolveFromWorkbook(workbookPath, r.target);
    auto slash = workbookPath.rfind('/');
    // Fallback example: workbook "book/wb.xml" with fileName "styles.xml" gives "book/styles.xml".
    return std::string(slash == std::string_view::npos ? "" : workbookPath.substr(0, slash + 1)) + std::string(fileName);
}

std::vector<Relationship> readRelationshipList(std::string_view text) {
    std::vector<Relationship> out;
    std::string buf(text);
    pugi::xml_document doc;
    // Parsing in place alters its buffer, so it works on a copy of the text.
    xml::parseInPlace(doc, buf);
    for (pugi::xml_node n : xml::descendants(doc, "Relationship")) {
        auto id = xml::attrValue(n, "Id");
        auto target = xml::attrValue(n, "Target");
        // Elements at any depth count. One lacking Id or Target is skipped, and Type and
        // TargetMode are read with xml::attrOr.
        if (!id || !target) continue;
        Relationship r{std::string(*id), std::string(xml::attrOr(n, "Type")), std::string(*target),
                       std::string(xml::attrOr(n, "TargetMode"))};
        std::replace(r.target.begin(), r.target.end(), '\\', '/');
        out.push_back(std::move(r));
    }
    return out;
}

std::map<std::string, std::string> readRelationships(std::string_view text) {
    std::map<std::string, std::string> out;
    // A later duplicate Id replaces the earlier target, as a map built in order would.
    for (auto& r : readRelationshipList(text)) out[r.id] = std::move(r.target);
    return out;
}

}  // namespace qz
