// qzrare-cli: headless tool over the engine and the file formats.
#include <exception>
#include <iostream>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "cli/commands.h"

namespace qz::cli {

std::vector<Command>& commands() {
    static std::vector<Command> list;
    return list;
}

int usageError(const std::string& message) {
    std::cerr << "qzrare-cli: " << message << "\n";
    return 2;
}

}  // namespace qz::cli

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // Reading, compressing and checking a package run on several threads; as
    // in the app, two malloc arenas share their freed buffers instead of each
    // thread's arena keeping its own high-water mark resident (the ledger's
    // save peaks about 35 MB lower). Set before any thread starts.
    mallopt(M_ARENA_MAX, 2);
#endif
    using namespace qz::cli;
    std::vector<std::string> args(argv + 1, argv + argc);
    auto usage = [] {
        std::cerr << "usage: qzrare-cli COMMAND [ARGS]\n";
        for (const auto& c : commands()) std::cerr << "  qzrare-cli " << c.usage << "\n";
    };
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        usage();
        return args.empty() ? 2 : 0;
    }
    for (const auto& c : commands()) {
        if (c.name != args[0]) continue;
        try {
            return c.run(std::vector<std::string>(args.begin() + 1, args.end()));
        } catch (const std::exception& e) {
            std::cerr << "qzrare-cli: " << e.what() << "\n";
            return 1;
        } catch (...) {
            std::cerr << "qzrare-cli: unexpected failure\n";
            return 1;
        }
    }
    std::cerr << "qzrare-cli: unknown command '" << args[0] << "'\n";
    usage();
    return 2;
}
