// Runs qzrare-cli as a user would, through the shell, and collects what it printed.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace qz::test {

struct CliRun {
    int status = -1;       // exit status; -1 when the tool did not exit normally
    bool crashed = false;  // ended by a signal
    std::string out;
    std::string err;
};

// `args` is shell text after the program name (quote paths yourself); `input` is standard input.
inline CliRun runCli(const std::string& args, const std::string& input = {}) {
    // ctest runs tests as parallel processes, so the side files carry the process id.
    static int counter = 0;
    const std::string stem = (std::filesystem::path(::testing::TempDir()) /
                              ("qz-cli-" + std::to_string(::getpid()) + "-" + std::to_string(++counter)))
                                 .string();
    const std::string inPath = stem + ".in", errPath = stem + ".err";
    std::ofstream(inPath, std::ios::binary) << input;
    const std::string cmd = "'" + std::string(QZ_CLI_PATH) + "' " + args + " < '" + inPath + "' 2> '" + errPath + "'";
    CliRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;) r.out.append(buf.data(), n);
    const int status = ::pclose(p);
    // A crash shows as a signal, or as the shell's 128 + signal.
    r.crashed = WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) > 128);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ostringstream err;
    err << std::ifstream(errPath, std::ios::binary).rdbuf();
    r.err = err.str();
    std::filesystem::remove(inPath);
    std::filesystem::remove(errPath);
    return r;
}

}  // namespace qz::test
