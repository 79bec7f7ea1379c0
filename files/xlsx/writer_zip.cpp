// Writing archives with libzip straight to a package output: repackaging a
// source archive held in memory, and new archives.
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <thread>

#include "files/xlsx/package.h"
#include "files/xlsx/writer.h"
#include "files/xlsx/writer_deflate.h"
#include "files/xlsx/writer_parts.h"
#include "files/xlsx/writer_splice.h"

namespace qz {

namespace {

std::string normalisePath(const char* name) {
    std::string p(name ? name : "");
    for (auto& c : p)
        if (c == '\\') c = '/';
    if (!p.empty() && p[0] == '/') p.erase(0, 1);
    return p;
}

// The zip library's own texts ("File already exists") say nothing about the
// workbook; a failure while assembling the archive reports the save failed.
[[noreturn]] void fail(zip_error_t* err) {
    zip_error_fini(err);
    throw XlsxError(kWriteFailedMessage);
}

[[noreturn]] void failArchive(zip_t*) { throw XlsxError(kWriteFailedMessage); }

zip_source_t* bufferSource(const void* data, std::size_t size) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(data, size, 0, &err);
    if (!src) fail(&err);
    return src;
}

// libzip's view of a package output: a source it writes the new archive
// into (and never reads back).
struct OutputSource {
    PackageOutput* out = nullptr;
    std::uint64_t end = 0;  // bytes written so far, seeks aside
    zip_error_t error;
};

zip_int64_t serveOutput(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* s = static_cast<OutputSource*>(userdata);
    auto failed = [&](int err) {
        zip_error_set(&s->error, ZIP_ER_WRITE, err);
        return zip_int64_t{-1};
    };
    switch (cmd) {
        case ZIP_SOURCE_BEGIN_WRITE: return 0;
        case ZIP_SOURCE_WRITE: {
            if (int err = s->out->write(std::string_view(static_cast<const char*>(data), len))) return failed(err);
            s->end = std::max(s->end, s->out->tell());
            return static_cast<zip_int64_t>(len);
        }
        case ZIP_SOURCE_SEEK_WRITE: {
            const zip_int64_t to = zip_source_seek_compute_offset(s->out->tell(), s->end, data, len, &s->error);
            if (to < 0) return -1;
            if (int err = s->out->seek(static_cast<std::uint64_t>(to))) return failed(err);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE: return static_cast<zip_int64_t>(s->out->tell());
        case ZIP_SOURCE_COMMIT_WRITE:
            if (int err = s->out->flush()) return failed(err);
            return 0;
        case ZIP_SOURCE_ROLLBACK_WRITE: return 0;
        case ZIP_SOURCE_REMOVE: {
            // An archive left with no entries: libzip would remove the file;
            // the output gets an empty archive instead.
            if (int err = s->out->write(std::string("PK\x05\x06", 4) + std::string(18, '\0'))) return failed(err);
            return 0;
        }
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->valid = ZIP_STAT_SIZE;
            st->size = 0;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_READ:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_SEEK:
        case ZIP_SOURCE_TELL:
        case ZIP_SOURCE_FREE: return 0;
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&s->error, data, len);
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE,
                ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE,
                ZIP_SOURCE_REMOVE, -1);
        default:
            zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

// A new archive written to `out` as libzip closes it. The archive owns
// nothing of the state, which lives with the caller.
class OutputArchive {
public:
    explicit OutputArchive(PackageOutput& out) {
        state_.out = &out;
        zip_error_init(&state_.error);
        zip_error_t err;
        zip_error_init(&err);
        src_ = zip_source_function_create(serveOutput, &state_, &err);
        if (!src_) {
            zip_error_fini(&state_.error);
            fail(&err);
        }
        za_ = zip_open_from_source(src_, ZIP_TRUNCATE, &err);
        if (!za_) {
            zip_source_free(src_);
            zip_error_fini(&state_.error);
            fail(&err);
        }
        zip_source_keep(src_);  // outlives the archive, which frees its own hold
    }
    ~OutputArchive() {
        if (za_) zip_discard(za_);
        zip_source_free(src_);
        zip_error_fini(&state_.error);
    }
    OutputArchive(const OutputArchive&) = delete;
    OutputArchive& operator=(const OutputArchive&) = delete;
    zip_t* get() const { return za_; }
    // Writes everything; a generator's own failure is rethrown as it was.
    void close() {
        if (zip_close(za_) < 0) {
            if (*failure) std::rethrow_exception(*failure);
            throw XlsxError(kWriteFailedMessage);
        }
        za_ = nullptr;
    }
    // Where generated parts report what went wrong while they were read.
    std::shared_ptr<std::exception_ptr> failure = std::make_shared<std::exception_ptr>();

private:
    OutputSource state_;
    zip_source_t* src_ = nullptr;
    zip_t* za_ = nullptr;
};

// Large parts are compressed at the fastest level, on several threads, as
// the archive is written: the save of a big sheet is dominated by deflating
// it, and the size difference is a few percent.
constexpr std::size_t kLargePart = 4u << 20;

unsigned compressorThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 4u); }

// `sourceNames` maps folded names (foldPartName) to the source's entry
// names: a part replaced under another spelling keeps the source's name.
void addTexts(OutputArchive& archive, const ReplacementSet& set,
              const std::unordered_map<std::string, std::string>& sourceNames = {}) {
    zip_t* za = archive.get();
    for (const auto& e : set.entries()) {
        if (!e.text && !e.generate) continue;
        auto same = sourceNames.find(foldPartName(e.path));
        const std::string& name = same != sourceNames.end() ? same->second : e.path;
        const bool large = e.generate || e.text->size() > kLargePart;
        zip_source_t* s = nullptr;
        if (e.generate) {
            // A patched part reuses its source's compressed text around the changes where that pays.
            ReusedCompression reuse;
            if (e.from)
                reuse = [from = e.from, generate = e.generate](const auto& emit) {
                    return spliceDeflate(*from->blocks, from->text, generate, emit);
                };
            s = generatedSource(za, e.generate, compressorThreads(), archive.failure, std::move(reuse));
        } else if (large) {
            const std::string* text = &*e.text;
            s = generatedSource(za, [text](const auto& sink) { sink(*text); }, compressorThreads(), archive.failure);
        } else {
            s = zip_source_buffer(za, e.text->data(), e.text->size(), 0);
        }
        if (!s) failArchive(za);
        zip_int64_t idx = zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (idx < 0) {
            zip_source_free(s);
            failArchive(za);
        }
        if (!large) zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 6);
    }
}

// Whether an entry's bytes can be read to their end: compressed as stored
// (`raw`), or inflated with a wrong checksum tolerated into `data`.
bool readEntry(zip_t* za, zip_uint64_t idx, bool raw, std::string* data) {
    zip_file_t* f = zip_fopen_index(za, idx, raw ? ZIP_FL_COMPRESSED : 0);
    if (!f) return false;
    char buf[1 << 16];
    zip_int64_t n;
    while ((n = zip_fread(f, buf, sizeof buf)) > 0)
        if (data) data->append(buf, static_cast<std::size_t>(n));
    const bool crcOnly = n < 0 && zip_error_code_zip(zip_file_get_error(f)) == ZIP_ER_CRC;
    zip_fclose(f);
    return n == 0 || (!raw && crcOnly);
}

}  // namespace

// ---- replacement set ---------------------------------------------------------

void ReplacementSet::put(const std::string& path, std::string text) {
    auto it = index_.find(path);
    if (it != index_.end()) {
        entries_[it->second] = {path, std::move(text), {}, {}};
        return;
    }
    index_.emplace(path, entries_.size());
    entries_.push_back({path, std::move(text), {}, {}});
}

void ReplacementSet::putGenerated(const std::string& path, Generator generate, std::shared_ptr<const PatchSource> from) {
    auto it = index_.find(path);
    if (it == index_.end()) {
        it = index_.emplace(path, entries_.size()).first;
        entries_.push_back({});
    }
    entries_[it->second] = {path, std::nullopt, std::move(generate), std::move(from)};
}

void ReplacementSet::remove(const std::string& path) {
    auto it = index_.find(path);
    if (it != index_.end()) {
        entries_[it->second] = {path, std::nullopt, {}, {}};
        return;
    }
    index_.emplace(path, entries_.size());
    entries_.push_back({path, std::nullopt, {}, {}});
}

bool ReplacementSet::isDeleted(const std::string& path) const {
    auto it = index_.find(path);
    return it != index_.end() && !entries_[it->second].text && !entries_[it->second].generate;
}

const std::string* ReplacementSet::text(const std::string& path) const {
    auto it = index_.find(path);
    if (it == index_.end() || !entries_[it->second].text) return nullptr;
    return &*entries_[it->second].text;
}

// ---- writing archives -----------------------------------------------------------

namespace {

// The source archive, read-only over its bytes in memory.
class SourceArchive {
public:
    explicit SourceArchive(const std::string& bytes) {
        zip_source_t* in = bufferSource(bytes.data(), bytes.size());
        zip_error_t err;
        zip_error_init(&err);
        za_ = zip_open_from_source(in, ZIP_RDONLY, &err);
        if (!za_) {
            zip_source_free(in);
            fail(&err);
        }
    }
    ~SourceArchive() { zip_discard(za_); }
    SourceArchive(const SourceArchive&) = delete;
    SourceArchive& operator=(const SourceArchive&) = delete;
    zip_t* get() const { return za_; }

private:
    zip_t* za_ = nullptr;
};

int writeAll(PackageOutput& out, std::string_view bytes) {
    if (int err = out.write(bytes)) return err;
    return out.flush();
}

}  // namespace

void repackage(const std::string& sourceBytes, const ReplacementSet& set, PackageOutput& out) {
    if (set.empty()) {
        if (writeAll(out, sourceBytes)) throw XlsxError(kWriteFailedMessage);
        return;
    }
    // The source is only read: its untouched entries are copied into the new
    // archive as raw compressed data (no inflating, no recompression), read
    // from the source while the archive is written.
    SourceArchive source(sourceBytes);
    zip_t* from = source.get();
    std::deque<std::string> copies;  // bytes the archive reads at its close
    std::unordered_set<std::string> replaced;
    std::unordered_map<std::string, std::string> sourceNames;
    for (const auto& e : set.entries()) replaced.insert(foldPartName(e.path));
    OutputArchive archive(out);
    zip_t* to = archive.get();
    zip_int64_t n = zip_get_num_entries(from, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const auto idx = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(from, idx, ZIP_FL_ENC_RAW);
        // Replaced entries match as the reader found them: ignoring
        // letter case and backslashes.
        if (!raw) continue;
        if (set.contains(normalisePath(raw)) || replaced.count(foldPartName(raw))) {
            sourceNames.emplace(foldPartName(raw), raw);
            continue;
        }
        zip_stat_t st;
        if (zip_stat_index(from, idx, ZIP_FL_ENC_RAW, &st) < 0) failArchive(from);
        std::string name(raw);
        zip_int64_t added;
        if (!name.empty() && name.back() == '/') {
            added = zip_dir_add(to, raw, ZIP_FL_ENC_GUESS);
        } else {
            // Untouched entries are copied as stored. An entry stored
            // without compression whose checksum field is wrong cannot be
            // (the zip library checks it): its intact bytes are copied
            // instead. Data that cannot be read at all ends the save.
            zip_source_t* data = nullptr;
            const bool emptyStream = (st.valid & ZIP_STAT_COMP_SIZE) && st.comp_size == 0 &&
                                     (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_DEFLATE;
            if (emptyStream) {
                // A deflated entry of no bytes at all (some writers leave
                // one for an empty thumbnail): the zip library would
                // inflate and recompress it into a two-byte stream.
                data = compressedSource(to, DeflatedPart{});
            } else if (readEntry(from, idx, true, nullptr)) {
                data = zip_source_zip(to, from, idx, ZIP_FL_COMPRESSED, 0, -1);
            } else {
                std::string& copy = copies.emplace_back();
                const bool stored = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE;
                if (!stored || !readEntry(from, idx, false, &copy))
                    throw XlsxError(damagedPartMessage(normalisePath(raw)));
                data = zip_source_buffer(to, copy.data(), copy.size(), 0);
            }
            if (!data) failArchive(to);
            added = zip_file_add(to, raw, data, ZIP_FL_ENC_GUESS);
            if (added < 0) zip_source_free(data);
        }
        if (added < 0) failArchive(to);
        const auto at = static_cast<zip_uint64_t>(added);
        zip_uint8_t opsys;
        zip_uint32_t attributes;
        if (zip_file_get_external_attributes(from, idx, 0, &opsys, &attributes) == 0)
            zip_file_set_external_attributes(to, at, 0, opsys, attributes);
        if (st.valid & ZIP_STAT_MTIME) zip_file_set_mtime(to, at, st.mtime, 0);
        if (st.valid & ZIP_STAT_COMP_METHOD) zip_set_file_compression(to, at, static_cast<zip_int32_t>(st.comp_method), 0);
    }
    addTexts(archive, set, sourceNames);
    archive.close();
}

void buildArchive(const ReplacementSet& set, PackageOutput& out) {
    OutputArchive archive(out);
    addTexts(archive, set);
    archive.close();
}

std::string buildArchive(const ReplacementSet& set) {
    StringOutput out;
    buildArchive(set, out);
    return out.take();
}

// ---- package outputs ------------------------------------------------------------

namespace {
constexpr std::size_t kFileBuffer = 256u << 10;
}

int FileOutput::write(std::string_view bytes) {
    if (error_) return error_;
    if (bytes.size() > limit_ || tell() > limit_ - bytes.size()) return error_ = ENOSPC;
    buffer_.append(bytes);
    return buffer_.size() >= kFileBuffer ? flush() : 0;
}

int FileOutput::flush() {
    if (error_) return error_;
    std::size_t done = 0;
    while (done < buffer_.size()) {
        ssize_t n = ::pwrite(fd_, buffer_.data() + done, buffer_.size() - done, static_cast<off_t>(position_ + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return error_ = errno;
        done += static_cast<std::size_t>(n);
    }
    position_ += buffer_.size();
    buffer_.clear();
    return 0;
}

int FileOutput::seek(std::uint64_t offset) {
    if (int err = flush()) return err;
    position_ = offset;
    return 0;
}

int StringOutput::write(std::string_view bytes) {
    if (position_ == bytes_.size()) {
        bytes_.append(bytes);
    } else {
        if (position_ + bytes.size() > bytes_.size()) bytes_.resize(position_ + bytes.size());
        bytes_.replace(position_, bytes.size(), bytes);
    }
    position_ += bytes.size();
    return 0;
}

int StringOutput::seek(std::uint64_t offset) {
    if (offset > bytes_.size()) bytes_.resize(offset);
    position_ = offset;
    return 0;
}

}  // namespace qz
