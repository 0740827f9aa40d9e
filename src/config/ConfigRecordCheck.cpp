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
    int alarm = 0; // the delays' alarm, 0..2
};

constexpr FieldRule kChannelSettings[] = {
    {"Alarm 1 On Delay", "s_alarm0_s_onDelay", Shown::OnDelay, 0},
    {"Alarm 1 Off Delay", "s_alarm0_s_offDelay", Shown::OffDelay, 0},
    {"Alarm 2 On Delay", "s_alarm1_s_onDelay", Shown::OnDelay, 1},
    {"Alarm 2 Off Delay", "s_alarm1_s_offDelay", Shown::OffDelay, 1},
    {"Alarm 3 On Delay", "s_alarm2_s_onDelay", Shown::OnDelay, 2},
    {"Alarm 3 Off Delay", "s_alarm2_s_offDelay", Shown::OffDelay, 2},
};

std::span<const FieldRule> RulesOf(ConfigFileKind kind)
{
    // The device configuration and hardware settings take their rules from their dialogs' forms;
    // the calibration dialog's checks concern texts and a status the file does not carry.
    return kind == ConfigFileKind::ChannelSettings ? std::span<const FieldRule>(kChannelSettings)
                                                   : std::span<const FieldRule>();
}

} // namespace

std::optional<std::string> AlarmDelayProblem(int alarm, bool off, int64_t seconds)
{
    if (seconds >= 0 && seconds <= 59)
        return std::nullopt;
    if (seconds >= 60 && seconds <= 900 && seconds % 60 == 0)
        return std::nullopt;
    if (off && (seconds == 1800 || seconds == 2700 || seconds == 3600))
        return std::nullopt;
    const std::string what = "Enter a valid Alarm " + std::to_string(alarm + 1) + (off ? " Off" : " On");
    return off ? what + " Delay of 0 to 59 seconds or 1 to 15, 30, 45 or 60 minutes (in seconds)."
               : what + " Delay of 0 to 59 seconds or 1 to 15 minutes (in seconds).";
}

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
        if (std::optional<std::string> message =
                AlarmDelayProblem(rule.alarm, rule.shown == Shown::OffDelay, ConfigKeyNumber(*key, record.data())))
            return ConfigRecordProblem{rule.label, rule.key, std::move(*message)};
    }
    return std::nullopt;
}
