// qzrare-cli sub-commands register themselves here; main dispatches by name.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qz::cli {

// Arguments after the command name. Returns the process exit code.
using CommandFn = std::function<int(const std::vector<std::string>& args)>;

struct Command {
    std::string name;
    std::string usage;  // one line, e.g. "calc  < lines of REF<TAB>INPUT"
    CommandFn run;
};

std::vector<Command>& commands();

struct Register {
    Register(std::string name, std::string usage, CommandFn fn) {
        commands().push_back({std::move(name), std::move(usage), std::move(fn)});
    }
};

// A usage error: message to standard error, exit code 2.
int usageError(const std::string& message);

}  // namespace qz::cli
