// Writing workbook packages (.xlsx / .xlsm). Two modes: patching the package
// the workbook was read from (only what the edits touched is rewritten, as
// text; every other entry keeps its bytes), and building a new package from
// the model alone. The archive goes to its output as it is produced: parts
// are generated and compressed in pieces, untouched entries copied raw from
// the source archive, the directory written at the end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/model/workbook.h"

namespace qz {

// Where a package's bytes go. The archive writer appends, and seeks back to
// complete an entry's header once its data is written. Failures return the
// errno value (0 when the bytes went out).
class PackageOutput {
public:
    virtual ~PackageOutput() = default;
    virtual int write(std::string_view bytes) = 0;
    virtual int seek(std::uint64_t offset) = 0;
    virtual std::uint64_t tell() const = 0;
    // Everything written reached the output (buffers emptied).
    virtual int flush() { return 0; }
};

// An open, empty file written from its start through a small buffer.
// `limit` caps its size (past it a write fails as on a full disk).
class FileOutput : public PackageOutput {
public:
    explicit FileOutput(int fd, std::uint64_t limit = UINT64_MAX) : fd_(fd), limit_(limit) {}
    ~FileOutput() override = default;
    int write(std::string_view bytes) override;
    int seek(std::uint64_t offset) override;
    std::uint64_t tell() const override { return position_ + buffer_.size(); }
    int flush() override;
    // The first failure met (0 when none), also when the caller saw only a
    // failed save.
    int error() const { return error_; }

private:
    int fd_;
    std::uint64_t limit_;
    std::uint64_t position_ = 0;  // where the buffer starts in the file
    std::string buffer_;
    int error_ = 0;
};

// Bytes kept in memory.
class StringOutput : public PackageOutput {
public:
    int write(std::string_view bytes) override;
    int seek(std::uint64_t offset) override;
    std::uint64_t tell() const override { return position_; }
    std::string take() { return std::move(bytes_); }

private:
    std::string bytes_;
    std::size_t position_ = 0;
};

// Writes the workbook as a package to `out`: patches when the workbook has
// source bytes that are a zip archive (or keepMacros is set), builds
// otherwise. Besides `externalLinks`, charts written as new drawing parts
// get their `drawingPath` and `anchorIndex`, so the next save patches them
// in place. Throws XlsxError (package.h), also when the output fails; on
// failure the workbook is unchanged and the output holds no archive.
void writeXlsxTo(Workbook& wb, PackageOutput& out, bool keepMacros = false);
// The same into memory.
std::string writeXlsx(Workbook& wb, bool keepMacros = false);

}  // namespace qz
