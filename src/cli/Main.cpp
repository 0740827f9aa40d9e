// olvane-cli: every board operation from a shell, on the same core as the desktop program.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Version.h"
#include "cli/CliCommand.h"

namespace {

// Lookup order: $OLVANE_DATA_DIR, then $XDG_DATA_HOME with QEL/QelOlvane added, then
// $HOME/.local/share/QEL/QelOlvane. An unset or empty variable is skipped, and without HOME the
// base is ".".
std::string DefaultDataDir()
{
    if (const char* d = std::getenv("OLVANE_DATA_DIR"); d && *d)
        return d;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        return std::string(x) + "/QEL/QelOlvane";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.local/share/QEL/QelOlvane";
}

void PrintHelp(FILE* out)
{
    std::fprintf(out,
                 "olvane-cli " OLVANE_VERSION_STRING " - service tool for the Olvane gas-detection controller\n\n"
                 "usage: olvane-cli [--data-dir DIR] [--trace FILE] COMMAND [options]\n"
                 "  --data-dir DIR   data folder (settings \"QelOlvane.ini\", service log \"QelOlvane.log\");\n"
                 "                   default $OLVANE_DATA_DIR, else $XDG_DATA_HOME/QEL/QelOlvane,\n"
                 "                   else ~/.local/share/QEL/QelOlvane\n"
                 "  --trace FILE     one line per frame or report: <ms since start> <tx|rx> <hex bytes>\n"
                 "  exit status      0 done; 1 the job failed; 2 bad usage\n\n"
                 "commands:\n");
    // The help lists commands by name, whatever order they were registered in.
    std::vector<const CliCommandInfo*> sorted;
    for (const auto& c : CliCommands())
        sorted.push_back(&c);
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->name < b->name; });
    for (const auto* c : sorted)
        std::fprintf(out, "  %s\n", c->synopsis.c_str());
    if (sorted.empty())
        std::fprintf(out, "  (none yet)\n");
}

} // namespace

int main(int argc, char** argv)
{
    CliGlobals globals;
    globals.dataDir = DefaultDataDir();
    int i = 1;
    // Global options are read only before the command name; the first argument that does not start
    // with "--" is taken as the command and ends the scan.
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            PrintHelp(stdout);
            return CLI_OK;
        } else if (a == "--version") {
            std::printf("olvane-cli %s\n", OLVANE_VERSION_STRING);
            return CLI_OK;
        } else if ((a == "--data-dir" || a == "--trace") && i + 1 < argc) {
            (a == "--data-dir" ? globals.dataDir : globals.traceFile) = argv[++i];
        } else if (a.rfind("--", 0) == 0) {
            // This also catches --data-dir or --trace given last with no value after it.
            return CliFail(CLI_USAGE, "unknown or incomplete option '" + a + "' (see --help)");
        } else {
            break;
        }
    }
    // With no command, the help goes to stderr and the exit is a usage error.
    if (i >= argc) {
        PrintHelp(stderr);
        return CLI_USAGE;
    }
    const std::string name = argv[i++];
    const auto& commands = CliCommands();
    auto it = std::find_if(commands.begin(), commands.end(), [&](const auto& c) { return c.name == name; });
    if (it == commands.end())
        return CliFail(CLI_USAGE, "unknown command '" + name + "' (see --help)");
    // Everything after the command name belongs to the command; a --help among it prints only that
    // command's synopsis.
    CCliArgs args(std::vector<std::string>(argv + i, argv + argc));
    if (args.Flag("--help")) {
        std::printf("usage: olvane-cli %s\n", it->synopsis.c_str());
        return CLI_OK;
    }
    const int code = it->run(args, globals);
    // A command's output is its result: output that never reached its reader (a full disk, a
    // closed pipe) fails the command.
    int failure = std::fflush(stdout) != 0 ? errno : 0;
    // A flush can succeed while an earlier write had already failed; the stream's error flag
    // catches that case, reported as EIO.
    if (!failure && std::ferror(stdout))
        failure = EIO;
    if (failure) {
        CliFail(CLI_FAILED, CError::FromErrno("cannot write the output", failure));
        // A command that already failed keeps its own code; a success becomes CLI_FAILED.
        return code == CLI_OK ? CLI_FAILED : code;
    }
    return code;
}
