/*
 * Parses a command's arguments by consumption: each Flag, Value and Positional call marks what it
 * takes, so Finish can report the first leftover. It also keeps the registry that commands add
 * themselves to, prints failures and parses integer arguments.
 */
#include "cli/CliCommand.h"

#include <charconv>
#include <cstdio>

bool CCliArgs::Flag(std::string_view name)
{
    bool found = false;
    for (std::size_t i = 0; i < m_args.size(); ++i)
        if (!m_used[i] && m_args[i] == name)
            m_used[i] = found = true;
    return found;
}

std::optional<std::string> CCliArgs::Value(std::string_view name, std::string_view shortName)
{
    std::optional<std::string> value;
    for (std::size_t i = 0; i < m_args.size(); ++i) {
        if (m_used[i])
            continue;
        const std::string& a = m_args[i];
        if (a == name || (!shortName.empty() && a == shortName)) {
            m_used[i] = true;
            // An option at the very end has no value; the error is kept for Finish, which reports
            // it before any leftover.
            if (i + 1 >= m_args.size()) {
                m_valueError = true;
                m_missingValue = a;
                return std::nullopt;
            }
            m_used[i + 1] = true;
            value = m_args[i + 1];
            ++i;
        } else if (a.size() > name.size() + 1 && a.compare(0, name.size(), name) == 0 && a[name.size()] == '=') {
            m_used[i] = true;
            value = a.substr(name.size() + 1);
        }
    }
    // Matching goes on past the first hit, so every occurrence is consumed and the last value
    // wins: "--zone 1 --zone=2" gives "2". A bare "--zone=" is never matched and stays unused.
    return value;
}

std::vector<std::string> CCliArgs::Values(std::string_view name)
{
    std::vector<std::string> values;
    while (auto v = Value(name))
        values.push_back(*v);
    return values;
}

std::optional<std::string> CCliArgs::Positional()
{
    for (std::size_t i = 0; i < m_args.size(); ++i) {
        if (m_used[i])
            continue;
        // A lone "-" counts as positional; anything else starting with '-' is skipped but stays
        // unused.
        if (m_args[i].size() > 1 && m_args[i][0] == '-')
            continue;
        m_used[i] = true;
        return m_args[i];
    }
    return std::nullopt;
}

std::string CCliArgs::Finish() const
{
    if (m_valueError)
        return "option " + m_missingValue + " needs a value";
    for (std::size_t i = 0; i < m_args.size(); ++i)
        if (!m_used[i])
            return "unexpected argument '" + m_args[i] + "'";
    return {};
}

namespace {
std::vector<CliCommandInfo>& Registry()
{
    // A function-local static is built on first use, so registrars running during other files'
    // static initialization never reach an unconstructed vector.
    static std::vector<CliCommandInfo> commands;
    return commands;
}
} // namespace

void RegisterCliCommand(CliCommandInfo info) { Registry().push_back(std::move(info)); }
const std::vector<CliCommandInfo>& CliCommands() { return Registry(); }

int CliFail(int code, std::string_view text)
{
    std::fprintf(stderr, "olvane-cli: %.*s\n", static_cast<int>(text.size()), text.data());
    return code;
}

int CliFail(int code, const CError& error) { return CliFail(code, error.Message()); }

std::optional<long long> CliParseInt(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    bool negative = false;
    if (text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    int base = 10;
    // "0x" with nothing after it stays decimal, so from_chars stops after the "0" and the text is
    // rejected; "-0x1F" gives -31.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    long long v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
    if (ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return negative ? -v : v;
}
