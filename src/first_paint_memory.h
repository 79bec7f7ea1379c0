// A measurement aid (`qzrare --memory-after-first-paint [FILE]`): opens FILE,
// or a new workbook, in the main window, waits until the grid has drawn it,
// prints the process's resident memory then and its peak so far, and ends.
// Benchmarks run it as a child to see what the desktop app holds for a
// document, beside the command-line tool on the same file.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <optional>

namespace qz {
class WorkbookWindow;
}

namespace qz::host {

inline constexpr char kMemoryAfterFirstPaintOption[] = "--memory-after-first-paint";

// Resident size now and its high-water mark, in kilobytes, as the kernel
// reports them for this process (VmRSS, VmHWM); -1 where unknown.
struct ResidentMemory {
    long long residentKb = -1;
    long long peakKb = -1;
};
ResidentMemory parseProcStatus(const QByteArray& status);
ResidentMemory readResidentMemory();

// Watches `window` until its grid has drawn a workbook once, then prints
// "VmRSS: N kB" and "VmHWM: N kB" on standard output and leaves the event
// loop with 0. When the workbook cannot be opened it prints why on standard
// error and leaves with 1.
class FirstPaintMemory : public QObject {
    Q_OBJECT
public:
    // Opens `path` (or a new workbook when there is none) and starts watching.
    FirstPaintMemory(WorkbookWindow& window, const std::optional<QString>& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void report();
    void fail(const QString& why);

    WorkbookWindow& window_;
    bool reported_ = false;
};

}  // namespace qz::host
