// Feeds arbitrary bytes to the INI engine as a configuration file. Whatever the file holds,
// reading must stay inside it, numbers must survive a write and a read unchanged, a rewrite
// must be stable, and an updated key must read back as written.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/IniFile.h"
#include "config/ConfigFile.h"

namespace {

void CheckKind(const CIniFile& file, ConfigFileKind kind)
{
    const ConfigFileKindInfo& info = ConfigFileKindAt(kind);
    std::vector<uint8_t> first(info.recordSize), second(info.recordSize);
    ReadConfigRecord(file, kind, first);
    CIniFile copy;
    WriteConfigRecord(copy, kind, first);
    ReadConfigRecord(copy, kind, second);
    // Texts may lose enclosing blanks or quotes, as they do under the private-profile rules;
    // every number comes back bit for bit.
    for (const ConfigKey& key : info.keys)
        if (key.encoding != ConfigValue::Text && std::memcmp(&first[key.offset], &second[key.offset], key.size) != 0)
            __builtin_trap();
    (void)CheckConfigFileKind(file, kind, "fuzz");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CIniFile file(text);
    const std::string written = file.Text();
    if (CIniFile(written).Text() != written)
        __builtin_trap();

    for (int k = 0; k < kConfigFileKindCount; ++k)
        CheckKind(file, static_cast<ConfigFileKind>(k));

    // The first line's bytes, made into a value the rules keep as it is: no enclosing
    // blanks, and no closing quote that could pair with an opening one.
    std::string_view value = std::string_view(text).substr(0, std::min(text.find_first_of("\r\n"), std::size_t{40}));
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && std::string_view(" \t\"'").find(value.back()) != std::string_view::npos)
        value.remove_suffix(1);
    file.Set("General", "s_location", value);
    if (file.Value("general", "S_LOCATION") != std::string(value))
        __builtin_trap();
    return 0;
}
