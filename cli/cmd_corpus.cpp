// qzrare-cli match-corpus DIR: recalculates every workbook under DIR's
// sub-folders and reports, per folder and in total, how many formulas give
// the value their writer cached, with the commonest causes of a difference.
//
// Each file is read in a child process with a time limit, so a package that
// hangs or crashes the engine is reported as such instead of ending the run.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/corpus_match.h"
#include "cli/open_workbook.h"
#include "engine/recalc/recalc.h"

namespace qz::cli {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs every workbook found under a folder through reading, recalculation and comparison with
// cached values, each in a forked child of its own, and prints per-folder totals with the
// commonest causes of a mismatch. collect finds and sorts the files. runAll keeps up to jobs
// children going, each writing tab-separated R, M or U records into a pipe, and parseChildOutput
// turns a child's text back into a FileResult. A child that is killed at its deadline, dies by a
// signal or ends without an R record is reported as timed out or crashed instead of ending the
// run. printReport then totals everything in file order.
struct Options {
    fs::path dir;
    // Seconds per file, counted from its fork. Argument parsing keeps it above 0 and at most
    // 86400.
    double timeoutSeconds = 60;
    // Children run at once; parsing keeps it between 1 and 64.
    int jobs = 1;
    // How many causes the report ranks.
    std::size_t top = 20;
    std::string show;  // list every cell of this cause
};

struct FileJob {
    std::string folder;  // first path part under DIR ("." for files directly in it)
    fs::path path;
    std::string label;  // folder/name, as examples show it
};

// Read means an R record arrived, Unreadable a U record from the child, and TimedOut a kill at the
// deadline. Crashed covers signals and output without a result.
enum class Outcome { Read, Unreadable, TimedOut, Crashed };

struct FileResult {
    // Starts as Crashed, so a result the child never completes keeps that outcome.
    Outcome outcome = Outcome::Crashed;
    std::string detail;  // unreadable: the reader's message; crashed: how
    WorkbookMatch match;
};

// One line per record; fields are tab-separated, so tabs and line breaks
// inside them become spaces.
std::string clean(std::string s) {
    // For example, a cause "bad<TAB>name" is written as "bad name", keeping its M record at six
    // fields.
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
}

bool isWorkbookName(const fs::path& p) {
    std::string ext = p.extension().string();
    // Lower-casing first lets .XLSX and .Xlsm count too.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".xlsx" || ext == ".xlsm" || ext == ".xltx" || ext == ".xltm";
}

std::vector<FileJob> collect(const fs::path& dir) {
    std::vector<FileJob> jobs;
    std::error_code ec;
    // The error_code overloads end the walk at the first error instead of throwing; files found
    // before it are kept.
    for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec) || !isWorkbookName(it->path())) continue;
        fs::path rel = it->path().lexically_relative(dir);
        // A file directly in DIR has a one-part relative path. For example, a/b/x.xlsx goes in
        // folder a with label a/b/x.xlsx, while x.xlsx goes in ".".
        std::string folder = std::distance(rel.begin(), rel.end()) > 1 ? rel.begin()->string() : ".";
        jobs.push_back({folder, it->path(), rel.generic_string()});
    }
    // Sorting by label gives the same run order, problem list and --show listing from one run to
    // the next.
    std::sort(jobs.begin(), jobs.end(), [](const FileJob& a, const FileJob& b) { return a.label < b.label; });
    return jobs;
}

// The child's side: read, recalculate, compare, and write the records.
[[noreturn]] void runChild(const fs::path& path, int fd) {
    std::ostringstream out;
    try {
        Workbook wb = readWorkbookFile(path.string());
        recalculate(wb);
        WorkbookMatch m = compareWithCached(wb);
        // R carries the compared, matched and volatile counts; each M carries a miss's cause,
        // cell, formula, computed and cached text; U carries the failure message in place of both.
        out << "R\t" << m.compared << '\t' << m.matched << '\t' << m.volatileLeftOut << '\n';
        for (const FormulaMiss& miss : m.misses)
            out << "M\t" << clean(miss.cause) << '\t' << clean(miss.cell) << '\t' << clean(miss.formula) << '\t'
                << clean(miss.computed) << '\t' << clean(miss.cached) << '\n';
    } catch (const std::exception& e) {
        out << "U\t" << clean(e.what()) << '\n';
    } catch (...) {
        out << "U\tunknown failure\n";
    }
    const std::string text = out.str();
    // Writes until everything is out, retrying when a signal interrupts and stopping on any other
    // failure. In that case the parent finds no R record.
    for (std::size_t done = 0; done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    ::_exit(0);
}

FileResult parseChildOutput(const std::string& text) {
    FileResult r;
    std::istringstream in(text);
    std::string line;
    bool complete = false;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::size_t at = 0;
        // Splitting at every tab means a line without tabs gives one field and a trailing tab
        // gives an empty last field.
        for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
            f.push_back(line.substr(at, tab - at));
        f.push_back(line.substr(at));
        // Only lines with exactly the expected field count are used; any other line is skipped.
        if (f[0] == "R" && f.size() == 4) {
            r.match.compared = std::stoi(f[1]);
            r.match.matched = std::stoi(f[2]);
            r.match.volatileLeftOut = std::stoi(f[3]);
            complete = true;
        } else if (f[0] == "M" && f.size() == 6) {
            r.match.misses.push_back({f[1], f[2], f[3], f[4], f[5]});
        } else if (f[0] == "U" && f.size() == 2) {
            r.outcome = Outcome::Unreadable;
            r.detail = f[1];
            return r;
        }
    }
    // Without an R record the outcome stays Crashed.
    if (complete) r.outcome = Outcome::Read;
    else r.detail = "ended without a result";
    return r;
}

// One live child: its position in files and results, the read end of its pipe, the output
// collected so far and its deadline.
struct Running {
    std::size_t index;
    pid_t pid;
    int fd;
    std::string output;
    Clock::time_point deadline;
    bool timedOut = false;
};

// Runs every file in a child of its own, at most `jobs` at once.
std::vector<FileResult> runAll(const std::vector<FileJob>& files, const Options& opt) {
    std::vector<FileResult> results(files.size());
    std::vector<Running> running;
    std::size_t next = 0;
    // The double timeout becomes a clock duration; for example, 2.5 gives two and a half seconds
    // after each fork.
    const auto limit = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(opt.timeoutSeconds));
    // Called once per child after its pipe ends or its deadline passes. It closes the pipe, reaps
    // the process (retrying an interrupted waitpid) and fills in the child's result.
    auto finish = [&](Running& r) {
        ::close(r.fd);
        int status = 0;
        while (::waitpid(r.pid, &status, 0) < 0 && errno == EINTR) {
        }
        FileResult& res = results[r.index];
        // Checked first, since a child killed here also shows as ended by a signal.
        if (r.timedOut) {
            res.outcome = Outcome::TimedOut;
            res.detail = "no result within the time limit";
        } else if (WIFSIGNALED(status)) {
            res.outcome = Outcome::Crashed;
            res.detail = std::string("ended by signal ") + std::to_string(WTERMSIG(status)) + " (" +
                         ::strsignal(WTERMSIG(status)) + ")";
        } else {
            res = parseChildOutput(r.output);
            // A nonzero exit replaces the detail only when the output gave no result.
            if (WIFEXITED(status) && WEXITSTATUS(status) != 0 && res.outcome == Outcome::Crashed)
                res.detail = "exited with status " + std::to_string(WEXITSTATUS(status));
        }
    };
    while (next < files.size() || !running.empty()) {
        // Starts children while files remain and fewer than jobs are running.
        while (next < files.size() && running.size() < static_cast<std::size_t>(opt.jobs)) {
            int fds[2];
            if (::pipe(fds) != 0) throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
            // Flushing before fork leaves nothing buffered in the child's copy of the streams.
            std::cout.flush();
            std::cerr.flush();
            pid_t pid = ::fork();
            if (pid < 0) throw std::runtime_error(std::string("cannot start a process: ") + std::strerror(errno));
            if (pid == 0) {
                ::close(fds[0]);
                // runChild never returns, so the child goes no further in this loop.
                runChild(files[next].path, fds[1]);
            }
            ::close(fds[1]);
            running.push_back({next, pid, fds[0], {}, Clock::now() + limit});
            ++next;
        }
        std::vector<pollfd> polls;
        // polls[i] matches running[i] because both are built in the same order before any erase.
        for (const Running& r : running) polls.push_back({r.fd, POLLIN, 0});
        auto nearest = std::min_element(running.begin(), running.end(), [](const Running& a, const Running& b) {
                           return a.deadline < b.deadline;
                       })->deadline;
        // Waits until the nearest deadline, clamped to between 0 and 60 seconds. A deadline
        // already past polls without waiting.
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nearest - Clock::now()).count();
        int ready = ::poll(polls.data(), polls.size(), static_cast<int>(std::clamp<long long>(wait, 0, 60000)));
        // After an interrupted poll no pipe counts as ready, but deadlines are still checked
        // below.
        if (ready < 0 && errno != EINTR) throw std::runtime_error(std::string("poll failed: ") + std::strerror(errno));
        const auto now = Clock::now();
        // Walking backwards lets ended children be erased without moving the entries still to be
        // visited.
        for (std::size_t i = running.size(); i-- > 0;) {
            Running& r = running[i];
            bool ended = false;
            if (ready > 0 && (polls[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buf[8192];
                // One read per child per pass. A read of 0 bytes is end of file, and a failed read
                // other than an interrupted one also ends the child.
                ssize_t n = ::read(r.fd, buf, sizeof buf);
                if (n > 0) r.output.append(buf, static_cast<std::size_t>(n));
                else if (n == 0 || errno != EINTR) ended = true;
            }
            // A child still running at its deadline is killed and counted as timed out, whatever
            // output it had sent.
            if (!ended && now >= r.deadline) {
                ::kill(r.pid, SIGKILL);
                r.timedOut = true;
                ended = true;
            }
            if (ended) {
                finish(r);
                running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
    return results;
}

// Counts for one folder; add folds one folder into the total row.
struct FolderTotals {
    int files = 0, read = 0, unreadable = 0, timedOut = 0, crashed = 0;
    long long compared = 0, matched = 0, volatileLeftOut = 0;
    void add(const FolderTotals& o) {
        files += o.files, read += o.read, unreadable += o.unreadable, timedOut += o.timedOut, crashed += o.crashed;
        compared += o.compared, matched += o.matched, volatileLeftOut += o.volatileLeftOut;
    }
};

std::string percent(long long matched, long long compared) {
    // With no formulas compared it prints "-"; for example, 3 matched of 4 prints 75.00%.
    if (compared == 0) return "-";
    std::ostringstream s;
    s << std::fixed << std::setprecision(2) << 100.0 * static_cast<double>(matched) / static_cast<double>(compared)
      << '%';
    return s.str();
}

void printReport(const std::vector<FileJob>& files, const std::vector<FileResult>& results, const Options& opt) {
    // std::map keeps folders and causes in name order for the report.
    std::map<std::string, FolderTotals> folders;
    struct Cause {
        long long count = 0;
        std::string example;
    };
    std::map<std::string, Cause> causes;
    std::vector<std::string> problems;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const FileResult& r = results[i];
        FolderTotals& t = folders[files[i].folder];
        ++t.files;
        switch (r.outcome) {
            case Outcome::Read: ++t.read; break;
            case Outcome::Unreadable: ++t.unreadable; break;
            case Outcome::TimedOut:
                ++t.timedOut;
                // Timed-out and crashed files are listed by name after the totals; unreadable
                // files are only counted.
                problems.push_back("timed out: " + files[i].label);
                break;
            case Outcome::Crashed:
                ++t.crashed;
                problems.push_back("crashed: " + files[i].label + ": " + r.detail);
                break;
        }
        t.compared += r.match.compared;
        t.matched += r.match.matched;
        t.volatileLeftOut += r.match.volatileLeftOut;
        for (const FormulaMiss& m : r.match.misses) {
            Cause& c = causes[m.cause];
            // The first miss of each cause, in file order, becomes its example, written as
            // label!cell.
            if (c.count++ == 0) c.example = files[i].label + "!" + m.cell;
        }
    }
    FolderTotals total;
    // These widths match those in row, so the figures line up under the headings.
    std::cout << std::left << std::setw(20) << "folder" << std::right << std::setw(7) << "files" << std::setw(7)
              << "read" << std::setw(11) << "formulas" << std::setw(10) << "matched" << std::setw(9) << "percent"
              << std::setw(10) << "volatile" << '\n';
    auto row = [](const std::string& name, const FolderTotals& t) {
        std::cout << std::left << std::setw(20) << name << std::right << std::setw(7) << t.files << std::setw(7)
                  << t.read << std::setw(11) << t.compared << std::setw(10) << t.matched << std::setw(9)
                  << percent(t.matched, t.compared) << std::setw(10) << t.volatileLeftOut << '\n';
    };
    for (const auto& [name, t] : folders) {
        row(name, t);
        total.add(t);
    }
    row("total", total);
    std::cout << "unreadable " << total.unreadable << ", timed out " << total.timedOut << ", crashed "
              << total.crashed << '\n';
    for (const std::string& p : problems) std::cout << p << '\n';

    std::vector<std::pair<std::string, Cause>> ranked(causes.begin(), causes.end());
    // Sorts by count, most first. Being stable, it keeps ties in the map's alphabetical order of
    // causes.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.second.count > b.second.count; });
    // Only the top causes are printed; with --top 0 the list and its heading are left out.
    if (ranked.size() > opt.top) ranked.resize(opt.top);
    if (!ranked.empty()) std::cout << "commonest causes (count, cause, example):\n";
    for (const auto& [cause, c] : ranked) std::cout << std::setw(7) << c.count << "  " << cause << "  " << c.example << '\n';
    if (opt.show.empty()) return;
    std::cout << "cells of " << opt.show << " (cell, formula, computed, cached):\n";
    // With --show, every miss whose cause is exactly that text is listed, in file order.
    for (std::size_t i = 0; i < files.size(); ++i)
        for (const FormulaMiss& m : results[i].match.misses)
            if (m.cause == opt.show)
                std::cout << files[i].label << '!' << m.cell << '\t' << m.formula << '\t' << m.computed << '\t' << m.cached
                          << '\n';
}

// A number of at least `least` (and above it when `strict`).
bool readNumber(const std::string& text, double least, bool strict, double& out) {
    try {
        std::size_t used = 0;
        double v = std::stod(text, &used);
        // The whole text must be the number: "4x" fails on length, and "nan" fails the comparison
        // because NaN compares false.
        if (used != text.size() || !(strict ? v > least : v >= least)) return false;
        out = v;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int matchCorpus(const std::vector<std::string>& args) {
    const char* usage = "usage: match-corpus DIR [--timeout SECONDS] [--jobs N] [--top N] [--show CAUSE]";
    Options opt;
    bool haveDir = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--timeout" || a == "--jobs" || a == "--top") {
            double v = 0;
            // A time above 0, at least one job, any count of causes.
            const bool ok = i + 1 < args.size() && (a == "--timeout" ? readNumber(args[i + 1], 0, true, v)
                                                    : readNumber(args[i + 1], a == "--jobs" ? 1 : 0, false, v));
            if (!ok) return usageError(a + (a == "--top" ? " needs a count" : " needs a positive number"));
            ++i;
            // The timeout is capped at 86400 seconds, jobs are truncated and kept between 1 and 64
            // (2.7 gives 2), and top is capped at a million.
            if (a == "--timeout") opt.timeoutSeconds = std::min(v, 86400.0);
            else if (a == "--jobs") opt.jobs = static_cast<int>(std::clamp(v, 1.0, 64.0));
            else opt.top = static_cast<std::size_t>(std::min(v, 1e6));
        } else if (a == "--show" && i + 1 < args.size()) {
            opt.show = args[++i];
        } else if (!haveDir && (a.empty() || a[0] != '-')) {
            opt.dir = a;
            haveDir = true;
        } else {
            return usageError(usage);
        }
    }
    if (!haveDir) return usageError(usage);
    std::error_code ec;
    if (!fs::is_directory(opt.dir, ec)) {
        std::cerr << "qzrare-cli: " << opt.dir.string() << " is not a folder\n";
        return 1;
    }
    std::vector<FileJob> files = collect(opt.dir);
    // The command returns 0 whatever the files' outcomes; those outcomes appear only in the
    // report.
    std::vector<FileResult> results = runAll(files, opt);
    printReport(files, results, opt);
    return 0;
}

// Registers the command with its usage line.
Register matchCorpusCmd{"match-corpus",
                        "match-corpus DIR [--timeout S] [--jobs N] [--top N] [--show CAUSE]  formulas matching their "
                        "cached values, per sub-folder, with the commonest causes",
                        matchCorpus};

}  // namespace

}  // namespace qz::cli
