/*
 * Turns generated part text into one raw DEFLATE stream, compressed on worker threads, and serves
 * it to libzip through a source callback. deflateStreaming gathers the generator's chunks into 2
 * MiB pieces and compresses each asynchronously, using the 32 KiB before it as dictionary. It
 * emits the results in submission order and folds their checksums together with crc32_combine.
 * GeneratedStream runs that on a producer thread that blocks while the reader's queue is full, and
 * serveGenerated maps libzip's commands onto start, read and stop. Data compressed beforehand goes
 * through the same state with no thread at all.
 */
#include "files/xlsx/writer_deflate.h"

#include "files/xlsx/package.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <cstring>
#include <ctime>
#include <deque>
#include <future>
#include <thread>
#include <vector>

namespace qz {

namespace {

// 32 KiB is DEFLATE's largest back-reference distance, so neither the dictionary nor the kept
// window needs more.
constexpr std::size_t kWindow = 32768;

struct Piece {
    std::string_view input, dictionary;
    std::string output;
    std::uint32_t crc = 0;
    bool ok = false;
};

// Window bits of -15 select raw DEFLATE with no zlib header or trailer, as a zip entry needs. If
// init or the dictionary fails, p.ok stays false, and the collecting side throws on it.
void compressPiece(Piece& p, int level) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    if (!p.dictionary.empty() &&
        deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(p.dictionary.data()), static_cast<uInt>(p.dictionary.size())) != Z_OK) {
        deflateEnd(&z);
        return;
    }
    // Room for the whole piece plus the flush marker.
    p.output.resize(deflateBound(&z, p.input.size()) + 16);
    // zlib's next_in is non-const, hence the cast; deflate reads the input but does not write it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p.input.data()));
    z.avail_in = static_cast<uInt>(p.input.size());
    z.next_out = reinterpret_cast<Bytef*>(p.output.data());
    z.avail_out = static_cast<uInt>(p.output.size());
    // Every piece ends on a byte boundary (sync flush) and without the
    // final-block mark, so the pieces join into one stream.
    int rc = deflate(&z, Z_SYNC_FLUSH);
    // A single deflate call must consume all input into the deflateBound-sized buffer; anything
    // less counts as a failure.
    p.ok = rc == Z_OK && z.avail_in == 0;
    p.output.resize(p.output.size() - z.avail_out);
    deflateEnd(&z);
    // The checksum covers the uncompressed piece and is combined with the others in collect.
    p.crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(p.input.data()), static_cast<uInt>(p.input.size())));
}

}  // namespace

DeflatedPart deflateStreaming(const TextGenerator& generate, unsigned threads,
                              const std::function<void(std::string compressed)>& emit) {
    // 2u << 20 is 2 MiB, the size a piece is filled to before it is submitted.
    constexpr std::size_t kPieceBytes = 2u << 20;
    struct Done {
        std::string output;
        std::uint32_t crc = 0;
        std::size_t size = 0;
        bool ok = false;
    };
    DeflatedPart out;
    std::deque<std::future<Done>> inFlight;
    std::string pending, window;
    // Fastest level by default; submit switches to the default level only when the first piece is
    // also the last.
    int level = 1;
    bool first = true;
    auto collect = [&] {
        Done d = inFlight.front().get();
        inFlight.pop_front();
        if (!d.ok) throw XlsxError("Could not compress a part of the workbook.");
        // The first piece's checksum is taken as it is. Each later one is appended with
        // crc32_combine, which needs the length of the piece being appended (d.size).
        out.crc = out.size == 0 ? d.crc : static_cast<std::uint32_t>(crc32_combine(out.crc, d.crc, static_cast<z_off_t>(d.size)));
        out.size += d.size;
        emit(std::move(d.output));
    };
    auto submit = [&](bool finished) {
        // The first piece is also the last only for text shorter than one piece. Text of exactly 2
        // MiB is submitted with finished false and stays at level 1.
        if (first && finished) level = Z_DEFAULT_COMPRESSION;
        first = false;
        std::string input = std::move(pending);
        pending = std::string();
        // The dictionary is the window as it stood before this piece. The window then gains this
        // piece's bytes, at most its last 32 KiB, and is trimmed back to 32 KiB. Small pieces
        // therefore build the window up across several submissions.
        std::string dictionary = window;
        window += input.size() >= kWindow ? std::string_view(input).substr(input.size() - kWindow) : std::string_view(input);
        if (window.size() > kWindow) window.erase(0, window.size() - kWindow);
        while (inFlight.size() >= std::max(1u, threads)) collect();
        // The task owns its input and dictionary strings, so the string_views set in Piece stay
        // valid while it compresses.
        inFlight.push_back(std::async(std::launch::async, [in = std::move(input), dict = std::move(dictionary), level] {
            Piece p;
            p.input = in;
            p.dictionary = dict;
            compressPiece(p, level);  // ends on a byte boundary without the final-block mark
            return Done{std::move(p.output), p.crc, in.size(), p.ok};
        }));
    };
    try {
        generate([&](std::string_view chunk) {
            // A large chunk (a whole sheet data element) is cut into pieces
            // here, so no more than a piece is ever copied.
            while (!chunk.empty()) {
                const std::size_t take = std::min(chunk.size(), kPieceBytes - pending.size());
                pending.append(chunk.substr(0, take));
                chunk.remove_prefix(take);
                if (pending.size() >= kPieceBytes) submit(false);
            }
        });
        // Sends the last, partial piece. For empty text nothing is submitted, so the output is
        // only the closing block, with crc 0 and size 0.
        if (!pending.empty()) submit(true);
        while (!inFlight.empty()) collect();
    } catch (...) {
        // Waits for every outstanding task before rethrowing, so no compression is still running
        // once the error leaves this function.
        for (auto& f : inFlight) f.wait();
        throw;
    }
    // The stream ends with an empty final block.
    emit(std::string("\x03\x00", 2));
    return out;
}

namespace {

// Thrown into a generator whose reader went away.
struct StreamStopped {};

// The shared state of a generated part's source: compressed pieces waiting
// for libzip, filled by the producer thread.
struct GeneratedStream {
    // Data compressed beforehand, served as it is (no generator, no thread).
    std::optional<DeflatedPart> fixed;
    // `generate`, `reuse` and `threads` are only used by produce; a fixed stream leaves them
    // empty.
    TextGenerator generate;
    ReusedCompression reuse;
    unsigned threads = 1;
    // Shared with whoever created the source; only the first exception is stored there.
    std::shared_ptr<std::exception_ptr> failure;
    zip_error_t error;
    std::time_t mtime = std::time(nullptr);

    std::mutex m;
    std::condition_variable changed;
    std::deque<std::string> ready;
    std::size_t offset = 0;  // into ready.front()
    // done means totals are final. failed means the producer threw something other than
    // StreamStopped. stopping tells the producer to quit.
    bool done = false, failed = false, stopping = false;
    DeflatedPart totals;
    std::thread producer;

    // Pieces compressed ahead of the reader: enough to keep the workers busy.
    std::size_t ahead() const { return std::max(2u, threads); }

    // Runs on the producer thread. Every compressed piece passes through hand, which waits for
    // room in the queue. `reuse` is tried first, and generation runs only if it returns nothing.
    void produce() {
        try {
            const auto hand = [&](std::string piece) {
                std::unique_lock lock(m);
                changed.wait(lock, [&] { return stopping || ready.size() < ahead(); });
                // Throwing out of the sink unwinds the generator and deflateStreaming;
                // deflateStreaming waits for its workers and rethrows, and the empty handler below
                // ends the thread quietly.
                if (stopping) throw StreamStopped{};
                ready.push_back(std::move(piece));
                changed.notify_all();
            };
            std::optional<DeflatedPart> reused = reuse ? reuse(hand) : std::nullopt;
            DeflatedPart t = reused ? *reused : deflateStreaming(generate, threads, hand);
            std::lock_guard lock(m);
            totals = t;
            done = true;
        } catch (const StreamStopped&) {
        } catch (...) {
            std::lock_guard lock(m);
            // A failure raised while stopping is not reported, since the reader has already gone.
            if (!stopping) {
                failed = true;
                if (failure && !*failure) *failure = std::current_exception();
            }
        }
        // Wakes a reader waiting for data, done or failed, whichever way produce ended.
        changed.notify_all();
    }

    // Sets stopping, wakes a producer blocked in hand, and joins it. start, close and free all
    // call it, so a thread is never left running or unjoined.
    void stop() {
        {
            std::lock_guard lock(m);
            stopping = true;
        }
        changed.notify_all();
        if (producer.joinable()) producer.join();
    }

    // Resets every field, so libzip may open the source again and get the whole stream from the
    // start. A fixed part is queued whole and marked done at once, with no thread.
    void start() {
        stop();
        ready.clear();
        offset = 0;
        done = failed = stopping = false;
        totals = {};
        if (fixed) {
            // Empty fixed data queues nothing, so the first read returns 0 straight away because
            // done is set.
            if (!fixed->data.empty()) ready.push_back(fixed->data);
            totals.crc = fixed->crc;
            totals.size = fixed->size;
            done = true;
            return;
        }
        producer = std::thread([this] { produce(); });
    }

    // Blocks until a piece is queued or the stream has ended. It copies at most len bytes from the
    // front piece only, so one call never spans two pieces. Pieces already queued are still served
    // after a failure; -1 with ZIP_ER_READ comes only when the queue is empty.
    zip_int64_t read(void* data, zip_uint64_t len) {
        std::unique_lock lock(m);
        changed.wait(lock, [&] { return !ready.empty() || done || failed; });
        if (ready.empty()) {
            if (done) return 0;
            zip_error_set(&error, ZIP_ER_READ, 0);
            return -1;
        }
        const std::string& front = ready.front();
        const std::size_t n = std::min<std::size_t>(len, front.size() - offset);
        std::memcpy(data, front.data() + offset, n);
        offset += n;
        if (offset == front.size()) {
            ready.pop_front();
            offset = 0;
            // A piece was freed, so a producer waiting for room may continue.
            changed.notify_all();
        }
        return static_cast<zip_int64_t>(n);
    }
};

zip_int64_t serveGenerated(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* s = static_cast<GeneratedStream*>(userdata);
    switch (cmd) {
        case ZIP_SOURCE_OPEN: s->start(); return 0;
        case ZIP_SOURCE_READ: return s->read(data, len);
        case ZIP_SOURCE_CLOSE: s->stop(); return 0;
        case ZIP_SOURCE_STAT: {
            // The checksum and size are known once the stream has ended;
            // libzip asks again then and completes the entry's header.
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            std::lock_guard lock(s->m);
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_MTIME | ZIP_STAT_ENCRYPTION_METHOD;
            // Until the stream is done, the size is reported as 0 and the CRC flag is left off.
            st->size = s->done ? s->totals.size : 0;
            if (s->done) st->valid |= ZIP_STAT_CRC;
            st->crc = s->totals.crc;
            st->comp_method = ZIP_CM_DEFLATE;
            st->mtime = s->mtime;
            st->encryption_method = ZIP_EM_NONE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&s->error, data, len);
        // FREE deletes the state, so nothing may touch this pointer afterwards.
        case ZIP_SOURCE_FREE:
            s->stop();
            zip_error_fini(&s->error);
            delete s;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
        default:
            zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

}  // namespace

namespace {

// If libzip cannot make the source, the state is freed here, so callers never free it themselves.
zip_source_t* streamSource(zip_t* archive, GeneratedStream* state) {
    zip_error_init(&state->error);
    zip_source_t* src = zip_source_function(archive, serveGenerated, state);
    if (!src) {
        zip_error_fini(&state->error);
        delete state;
    }
    return src;
}

}  // namespace

zip_source_t* generatedSource(zip_t* archive, TextGenerator generate, unsigned threads,
                              std::shared_ptr<std::exception_ptr> failure, ReusedCompression reuse) {
    auto* state = new GeneratedStream;
    state->generate = std::move(generate);
    state->reuse = std::move(reuse);
    // Clamped so that a thread count of 0 still compresses on one worker.
    state->threads = std::max(1u, threads);
    state->failure = std::move(failure);
    return streamSource(archive, state);
}

zip_source_t* compressedSource(zip_t* archive, DeflatedPart part) {
    auto* state = new GeneratedStream;
    state->fixed = std::move(part);
    return streamSource(archive, state);
}

}  // namespace qz
