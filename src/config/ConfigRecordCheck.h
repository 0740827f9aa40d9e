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

// The first field, in the dialog's order, that its dialog would refuse; nullopt when all pass.
std::optional<ConfigRecordProblem> CheckConfigRecord(ConfigFileKind kind, std::span<const uint8_t> record);
