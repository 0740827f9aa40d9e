#pragma once
// olvane-cli's commands: each lives in its own file and registers itself with
// OLVANE_CLI_COMMAND, so adding a command touches nothing else.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Error.h"

enum CliExit : int { CLI_OK = 0, CLI_FAILED = 1, CLI_USAGE = 2 };

// The global options that come before the command.
struct CliGlobals {
    std::string dataDir;   // --data-dir, resolved
    std::string traceFile; // --trace, empty when not tracing
};

// The arguments after the command name. Options are consumed as they are asked for;
// Finish() reports anything left over as a usage error.
class CCliArgs {
public:
    explicit CCliArgs(std::vector<std::string> args) : m_args(std::move(args)), m_used(m_args.size(), false) {}

    bool Flag(std::string_view name);
    // "--zone 5" or "--zone=5"; `shortName` such as "-d" is accepted too when given.
    std::optional<std::string> Value(std::string_view name, std::string_view shortName = {});
    // Every occurrence of an option that may repeat.
    std::vector<std::string> Values(std::string_view name);
    std::optional<std::string> Positional();
    // Empty when every argument was used, else the usage error to print.
    std::string Finish() const;

private:
    std::vector<std::string> m_args;
    std::vector<bool> m_used;
    bool m_valueError = false;
    std::string m_missingValue;
};

struct CliCommandInfo {
    std::string name;
    std::string synopsis; // one or more help lines, without the program name
    std::function<int(CCliArgs&, const CliGlobals&)> run;
};

void RegisterCliCommand(CliCommandInfo info);
const std::vector<CliCommandInfo>& CliCommands();

// Every failure is one line on stderr: "olvane-cli: <text>"; returns `code`.
int CliFail(int code, std::string_view text);
// "olvane-cli: <message>": the error's text with the system's reason.
int CliFail(int code, const CError& error);

// Parses a whole decimal or 0x-hex integer; nullopt on any junk.
std::optional<long long> CliParseInt(std::string_view text);

struct CliRegistrar {
    explicit CliRegistrar(CliCommandInfo info) { RegisterCliCommand(std::move(info)); }
};

#define OLVANE_CLI_CONCAT2(a, b) a##b
#define OLVANE_CLI_CONCAT(a, b) OLVANE_CLI_CONCAT2(a, b)
#define OLVANE_CLI_COMMAND(name, synopsis, fn) \
    static const CliRegistrar OLVANE_CLI_CONCAT(s_cliRegistrar, __LINE__){CliCommandInfo{name, synopsis, fn}}
