// Running a program as a child process and reading what it cost on its own:
// wall time, and the peak resident memory the kernel reports for the child
// (its ru_maxrss), so each figure is that process alone.
//
// The child is started through GNU time (package `time`), which reads the
// program's ru_maxrss with wait4 and writes it to a file. Spawned straight
// from the benchmark, the program would inherit the benchmark's own peak:
// the kernel carries the high-water mark of the memory the exec replaces
// (the parent's, shared by vfork; a copy of it after fork) into the new
// program's ru_maxrss, so a benchmark that has built a large workbook would
// see its own size in every child's figure. GNU time is small when it
// starts the program, so the figure it reads is the program's alone.
#pragma once

#include <sys/wait.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace qz::bench {

inline constexpr char kTimeProgram[] = "/usr/bin/time";

struct ChildRun {
    bool ok = false;      // exited with status 0
    double seconds = 0;   // wall time
    double peakMB = 0;    // ru_maxrss
};

// Runs argv[0] with its arguments, its standard output written to
// `outputPath` when one is given, else discarded like its errors.
inline ChildRun runChild(const std::vector<std::string>& argv, const std::string& outputPath = {}) {
    ChildRun run;
    if (::access(kTimeProgram, X_OK) != 0) {
        std::fprintf(stderr, "bench: %s is missing (Debian package `time`; ./qz installs it)\n", kTimeProgram);
        return run;
    }
    char report[] = "/tmp/qz-child-peak-XXXXXX";
    const int reportFd = ::mkstemp(report);
    if (reportFd < 0) return run;
    ::close(reportFd);
    std::vector<std::string> full{kTimeProgram, "--format=%M", "--output", report, "--"};
    full.insert(full.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    for (const auto& a : full) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outputPath.empty()) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    else posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    const bool reaped = rc == 0 && ::waitpid(pid, &status, 0) == pid;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The report's last line is the figure (a line about a failed exit may come before it).
    std::ifstream in(report);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    ::unlink(report);
    char* end = nullptr;
    const double kb = std::strtod(last.c_str(), &end);  // kilobytes on Linux
    run.peakMB = kb / 1024.0;
    run.ok = reaped && WIFEXITED(status) && WEXITSTATUS(status) == 0 && end != last.c_str() && kb > 0;
    return run;
}

}  // namespace qz::bench
