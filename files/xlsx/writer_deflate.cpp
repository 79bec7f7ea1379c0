#include "files/xlsx/writer_deflate.h"

#include "files/xlsx/package.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <deque>
#include <future>
#include <thread>
#include <vector>

namespace qz {

namespace {

constexpr std::size_t kWindow = 32768;

struct Piece {
    std::string_view input, dictionary;
    bool last = false;
    std::string output;
    std::uint32_t crc = 0;
    bool ok = false;
};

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
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p.input.data()));
    z.avail_in = static_cast<uInt>(p.input.size());
    z.next_out = reinterpret_cast<Bytef*>(p.output.data());
    z.avail_out = static_cast<uInt>(p.output.size());
    // Every piece but the last ends on a byte boundary (sync flush) and
    // without the final-block mark, so the pieces join into one stream.
    int rc = deflate(&z, p.last ? Z_FINISH : Z_SYNC_FLUSH);
    p.ok = p.last ? rc == Z_STREAM_END : (rc == Z_OK && z.avail_in == 0);
    p.output.resize(p.output.size() - z.avail_out);
    deflateEnd(&z);
    p.crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(p.input.data()), static_cast<uInt>(p.input.size())));
}

struct SourceState {
    DeflatedPart part;
    std::size_t offset = 0;
    zip_error_t error;
    std::time_t mtime = std::time(nullptr);
};

zip_int64_t serve(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* s = static_cast<SourceState*>(userdata);
    switch (cmd) {
        case ZIP_SOURCE_OPEN: s->offset = 0; return 0;
        case ZIP_SOURCE_READ: {
            std::size_t n = std::min<std::size_t>(len, s->part.data.size() - s->offset);
            std::memcpy(data, s->part.data.data() + s->offset, n);
            s->offset += n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_MTIME |
                        ZIP_STAT_ENCRYPTION_METHOD;
            st->size = s->part.size;
            st->comp_size = s->part.data.size();
            st->comp_method = ZIP_CM_DEFLATE;
            st->crc = s->part.crc;
            st->mtime = s->mtime;
            st->encryption_method = ZIP_EM_NONE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&s->error, data, len);
        case ZIP_SOURCE_FREE:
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

DeflatedPart deflateParallel(std::string_view text, int level, unsigned threads) {
    threads = std::max(1u, threads);
    const std::size_t minPiece = 1u << 20;
    std::size_t count = std::max<std::size_t>(1, std::min<std::size_t>(threads, text.size() / minPiece));
    const std::size_t step = (text.size() + count - 1) / std::max<std::size_t>(count, 1);
    std::vector<Piece> pieces;
    for (std::size_t at = 0; at < text.size() || pieces.empty(); at += step) {
        Piece p;
        p.input = text.substr(at, step);
        if (at > 0) p.dictionary = text.substr(at - std::min(kWindow, at), std::min(kWindow, at));
        pieces.push_back(p);
        if (step == 0) break;
    }
    pieces.back().last = true;
    std::vector<std::thread> workers;
    for (std::size_t i = 1; i < pieces.size(); ++i) workers.emplace_back(compressPiece, std::ref(pieces[i]), level);
    compressPiece(pieces[0], level);
    for (auto& w : workers) w.join();

    DeflatedPart out;
    out.size = text.size();
    std::size_t total = 0;
    for (const auto& p : pieces) total += p.output.size();
    out.data.reserve(total);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!pieces[i].ok) throw XlsxError("Could not compress a part of the workbook.");
        out.data += pieces[i].output;
        out.crc = i == 0 ? pieces[i].crc
                         : static_cast<std::uint32_t>(crc32_combine(out.crc, pieces[i].crc, static_cast<z_off_t>(pieces[i].input.size())));
    }
    return out;
}

DeflatedPart deflateGenerated(const std::function<void(const std::function<void(std::string_view)>&)>& generate,
                              unsigned threads) {
    constexpr std::size_t kPieceBytes = 4u << 20;
    struct Done {
        std::string output;
        std::uint32_t crc = 0;
        std::size_t size = 0;
        bool ok = false;
    };
    DeflatedPart out;
    std::deque<std::future<Done>> inFlight;
    std::string pending, window;
    int level = 1;
    bool first = true;
    auto collect = [&] {
        Done d = inFlight.front().get();
        inFlight.pop_front();
        if (!d.ok) throw XlsxError("Could not compress a part of the workbook.");
        out.data += d.output;
        out.crc = out.size == 0 ? d.crc : static_cast<std::uint32_t>(crc32_combine(out.crc, d.crc, static_cast<z_off_t>(d.size)));
        out.size += d.size;
    };
    auto submit = [&](bool finished) {
        if (first && finished) level = Z_DEFAULT_COMPRESSION;
        first = false;
        std::string input = std::move(pending);
        pending = std::string();
        std::string dictionary = window;
        window += input.size() >= kWindow ? std::string_view(input).substr(input.size() - kWindow) : std::string_view(input);
        if (window.size() > kWindow) window.erase(0, window.size() - kWindow);
        while (inFlight.size() >= std::max(1u, threads)) collect();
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
            pending.append(chunk);
            if (pending.size() >= kPieceBytes) submit(false);
        });
        if (!pending.empty()) submit(true);
        while (!inFlight.empty()) collect();
    } catch (...) {
        for (auto& f : inFlight) f.wait();
        throw;
    }
    // The stream ends with an empty final block.
    out.data += std::string("\x03\x00", 2);
    return out;
}

zip_source_t* compressedSource(zip_t* archive, DeflatedPart part) {
    auto* state = new SourceState{std::move(part), 0, {}, std::time(nullptr)};
    zip_error_init(&state->error);
    zip_source_t* src = zip_source_function(archive, serve, state);
    if (!src) {
        zip_error_fini(&state->error);
        delete state;
    }
    return src;
}

}  // namespace qz
