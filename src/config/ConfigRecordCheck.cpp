#include "config/ConfigRecordCheck.h"

#include "config/ConfigForm.h"

namespace {

// How the dialog takes the field.
enum class Shown {
    OnDelay,  // alarm on delay: 0 to 59 s or whole minutes up to 15
    OffDelay, // alarm off delay: as on, and 30, 45 or 60 minutes
};

struct FieldRule {
    const char* label;
    const char* key;
    Shown shown;
};

constexpr FieldRule kChannelSettings[] = {
    {"Alarm 1 On Delay", "s_alarm0_s_onDelay", Shown::OnDelay},
    {"Alarm 1 Off Delay", "s_alarm0_s_offDelay", Shown::OffDelay},
    {"Alarm 2 On Delay", "s_alarm1_s_onDelay", Shown::OnDelay},
    {"Alarm 2 Off Delay", "s_alarm1_s_offDelay", Shown::OffDelay},
    {"Alarm 3 On Delay", "s_alarm2_s_onDelay", Shown::OnDelay},
    {"Alarm 3 Off Delay", "s_alarm2_s_offDelay", Shown::OffDelay},
};

std::span<const FieldRule> RulesOf(ConfigFileKind kind)
{
    // The device configuration and hardware settings take their rules from their dialogs' forms;
    // the calibration dialog's checks concern texts and a status the file does not carry.
    return kind == ConfigFileKind::ChannelSettings ? std::span<const FieldRule>(kChannelSettings)
                                                   : std::span<const FieldRule>();
}

bool IsDelay(int64_t seconds, bool off)
{
    if (seconds >= 0 && seconds <= 59)
        return true;
    if (seconds >= 60 && seconds <= 900 && seconds % 60 == 0)
        return true;
    return off && (seconds == 1800 || seconds == 2700 || seconds == 3600);
}

// The dialog's message for the stored value, empty when the dialog takes it.
std::string Check(const FieldRule& rule, int64_t value)
{
    const char* alarm = rule.label; // "Alarm 1 On Delay"
    switch (rule.shown) {
    case Shown::OnDelay:
        if (IsDelay(value, false))
            return {};
        return "Enter a valid " + std::string(alarm) + " of 0 to 59 seconds or 1 to 15 minutes (in seconds).";
    case Shown::OffDelay:
        if (IsDelay(value, true))
            return {};
        return "Enter a valid " + std::string(alarm) +
               " of 0 to 59 seconds or 1 to 15, 30, 45 or 60 minutes (in seconds).";
    }
    return {};
}

} // namespace

std::optional<ConfigRecordProblem> CheckConfigRecord(ConfigFileKind kind, std::span<const uint8_t> record)
{
    if (record.size() != ConfigFileKindAt(kind).recordSize)
        return std::nullopt;
    if (const ConfigForm* form = ConfigFormOf(kind))
        return CheckConfigFormRecord(*form, record);
    for (const FieldRule& rule : RulesOf(kind)) {
        const ConfigKey* key = FindConfigKey(kind, rule.key);
        if (!key)
            continue;
        std::string message = Check(rule, ConfigKeyNumber(*key, record.data()));
        if (!message.empty())
            return ConfigRecordProblem{rule.label, rule.key, std::move(message)};
    }
    return std::nullopt;
}
