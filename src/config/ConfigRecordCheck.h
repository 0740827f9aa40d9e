#pragma once
// The checks the configuration and settings dialogs make before they send a record, applied to
// a whole record: what an unattended write (a record loaded from a file) must pass too, so a
// file never puts on a board what no technician could have entered.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "config/ConfigFile.h"

struct ConfigRecordProblem {
    const char* label;   // the dialog's label of the field, "Vdd Minimum"
    const char* key;     // the field's configuration-file key
    std::string message; // the dialog's text, "Enter a number between 1 and 4."
    int control = 0;     // the dialog's control id, where the field has a dialog of its own
};

// The alarm delays of a channel: 0 to 59 seconds or whole minutes up to 15, and for an off
// delay also 30, 45 and 60 minutes. The channel dialog's message for alarm 0..2 when `seconds`
// is none of those; nullopt when it is one.
std::optional<std::string> AlarmDelayProblem(int alarm, bool off, int64_t seconds);

// The first field, in the dialog's order, that its dialog would refuse; nullopt when all pass.
std::optional<ConfigRecordProblem> CheckConfigRecord(ConfigFileKind kind, std::span<const uint8_t> record);
