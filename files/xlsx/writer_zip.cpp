// libzip in memory: reading source parts, repackaging, new archives.
#include <zip.h>

#include <cstring>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <thread>

#include "files/xlsx/package.h"
#include "files/xlsx/writer_deflate.h"
#include "files/xlsx/writer_parts.h"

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

// Opens an archive over a memory buffer; the source stays owned by the caller.
zip_t* openBuffer(zip_source_t* src, int flags) {
    zip_error_t err;
    zip_error_init(&err);
    zip_t* za = zip_open_from_source(src, flags, &err);
    if (!za) fail(&err);
    return za;
}

zip_source_t* bufferSource(const void* data, std::size_t size) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(data, size, 0, &err);
    if (!src) fail(&err);
    return src;
}

// The bytes an in-memory source holds after its archive was closed.
std::string drainSource(zip_source_t* src) {
    if (zip_source_open(src) < 0) throw XlsxError(kWriteFailedMessage);
    std::string out;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(src, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) out.reserve(st.size);
    char buf[1 << 16];
    while (true) {
        zip_int64_t n = zip_source_read(src, buf, sizeof buf);
        if (n < 0) {
            zip_source_close(src);
            throw XlsxError(kWriteFailedMessage);
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    zip_source_close(src);
    return out;
}

// Large parts are compressed at the fastest level, on several threads: the
// save of a big sheet is dominated by deflating it, and the size difference
// is a few percent.
constexpr std::size_t kLargePart = 4u << 20;

// `sourceNames` maps folded names (foldPartName) to the source's entry
// names: a part replaced under another spelling keeps the source's name.
void addTexts(zip_t* za, const ReplacementSet& set, const std::unordered_map<std::string, std::string>& sourceNames = {}) {
    for (const auto& e : set.entries()) {
        if (!e.text && !e.generate) continue;
        auto same = sourceNames.find(foldPartName(e.path));
        const std::string& name = same != sourceNames.end() ? same->second : e.path;
        const bool large = e.generate || e.text->size() > kLargePart;
        zip_source_t* s = e.generate ? compressedSource(za, deflateGenerated(e.generate, std::thread::hardware_concurrency()))
                          : large    ? compressedSource(za, deflateParallel(*e.text, 1, std::thread::hardware_concurrency()))
                                     : zip_source_buffer(za, e.text->data(), e.text->size(), 0);
        if (!s) failArchive(za);
        zip_int64_t idx = zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (idx < 0) {
            zip_source_free(s);
            failArchive(za);
        }
        if (!large) zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 6);
    }
}

// A failed close leaves the archive open; the caller's cleanup discards it.
void closeOrFail(zip_t* za) {
    if (zip_close(za) < 0) throw XlsxError(kWriteFailedMessage);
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
        entries_[it->second].text = std::move(text);
        entries_[it->second].generate = nullptr;
        return;
    }
    index_.emplace(path, entries_.size());
    entries_.push_back({path, std::move(text), {}});
}

void ReplacementSet::putGenerated(const std::string& path, Generator generate) {
    auto it = index_.find(path);
    if (it == index_.end()) {
        it = index_.emplace(path, entries_.size()).first;
        entries_.push_back({path, std::nullopt, {}});
    }
    entries_[it->second].text.reset();
    entries_[it->second].generate = std::move(generate);
}

void ReplacementSet::remove(const std::string& path) {
    auto it = index_.find(path);
    if (it != index_.end()) {
        entries_[it->second].text.reset();
        entries_[it->second].generate = nullptr;
        return;
    }
    index_.emplace(path, entries_.size());
    entries_.push_back({path, std::nullopt, {}});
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

std::string repackage(const std::string& sourceBytes, const ReplacementSet& set) {
    if (set.empty()) return sourceBytes;
    // The source is only read: its untouched entries are copied into a new
    // archive as raw compressed data (no inflating, no recompression).
    zip_source_t* in = bufferSource(sourceBytes.data(), sourceBytes.size());
    zip_t* from = nullptr;
    {
        zip_error_t err;
        zip_error_init(&err);
        from = zip_open_from_source(in, ZIP_RDONLY, &err);
        if (!from) {
            zip_source_free(in);
            fail(&err);
        }
    }
    zip_source_t* out = bufferSource(nullptr, 0);
    zip_source_keep(out);
    zip_t* to = nullptr;
    std::deque<std::string> copies;  // bytes the archive reads at its close
    std::unordered_set<std::string> replaced;
    std::unordered_map<std::string, std::string> sourceNames;
    for (const auto& e : set.entries()) replaced.insert(foldPartName(e.path));
    try {
        to = openBuffer(out, ZIP_TRUNCATE);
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
        addTexts(to, set, sourceNames);
        closeOrFail(to);
        to = nullptr;
        zip_discard(from);
        from = nullptr;
        std::string bytes = drainSource(out);
        zip_source_free(out);
        return bytes;
    } catch (...) {
        if (to) zip_discard(to);
        if (from) zip_discard(from);
        zip_source_free(out);
        throw;
    }
}

std::string buildArchive(const ReplacementSet& set) {
    zip_source_t* src = bufferSource(nullptr, 0);
    zip_source_keep(src);
    zip_t* za = nullptr;
    try {
        za = openBuffer(src, ZIP_TRUNCATE);
        addTexts(za, set);
        closeOrFail(za);
        za = nullptr;
        std::string out = drainSource(src);
        zip_source_free(src);
        return out;
    } catch (...) {
        if (za) zip_discard(za);
        zip_source_free(src);
        throw;
    }
}

}  // namespace qz
