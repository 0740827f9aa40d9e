#pragma once
// The device configuration and hardware settings dialogs as data: for each record, its commands
// and every control of its dialog (id, label, the record field it shows, how it shows it and
// the range it accepts), in the order the dialog takes and checks them. The dialogs fill their
// controls and build the record through these functions, and CheckConfigRecord checks a whole
// record with the same rules, so olvane-cli's `write` refuses what a dialog refuses.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/ConfigFile.h"
#include "config/ConfigRecordCheck.h"

class CDevice;

// How a control shows its field.
enum class ConfigShown {
    Check,        // a check box or a two-item combo: `bit` of the field
    Choice,       // a combo: the field is the item's index; nothing selected is 255
    Integer,      // an edit, "%d"
    Unsigned,     // an edit, "%u" / "%lu"
    FilterLength, // an edit as Integer; a stored 0 shows as 256
    Degrees,      // an edit of whole degrees ("%u"); the field holds tenths
    Volts,        // an edit of volts ("%.*g", 6 digits); the field holds millivolts
    Number,       // an edit of an f32 field ("%.*g", 6 digits)
};

struct ConfigField {
    int control;       // the dialog's control id
    const char* label; // for messages outside the dialog: "Vdd Minimum"
    const char* key;   // the configuration-file key of the field
    ConfigShown shown;
    // The accepted range of the shown value (edits). Where the dialog sets none, the field's own
    // width is the range, so nothing accepted comes back cut.
    double min = 0;
    double max = 0;
    uint32_t bit = 0; // Check
    // Choice, and Check shown as a combo: the items' texts.
    std::span<const char* const> choices = {};
};

bool IsConfigEdit(const ConfigField& field);

struct ConfigForm {
    ConfigFileKind kind;
    uint8_t readCommand;
    uint8_t writeCommand;
    uint32_t defaultsAction; // CMD_DEVICE_ACTION code of the dialog's "Defaults"
    std::span<const ConfigField> fields;
};

// The form of main, relay and sensor configuration and hardware settings; nullptr for the other kinds.
const ConfigForm* ConfigFormOf(ConfigFileKind kind);
const ConfigField* FindConfigField(const ConfigForm& form, int control);

// The record's incoming copy in the device image.
std::vector<uint8_t> IncomingConfigRecord(const CDevice& device, ConfigFileKind kind);

// What an edit shows for its field of `record`.
std::string ConfigFieldText(const ConfigForm& form, const ConfigField& field, std::span<const uint8_t> record);
// What a check box (0 or 1) or a combo (the index, -1 for none) shows for its field of `record`.
int ConfigFieldChoice(const ConfigForm& form, const ConfigField& field, std::span<const uint8_t> record);

// One control's state as the dialog holds it: the edit's text, or the check box's state or
// combo's index.
struct ConfigFormEntry {
    std::string text;
    int choice = -1;
};

// Takes and checks every control in the form's order and builds the record from zero bytes:
// `entries` holds one entry per field of the form. `shown` is the record the controls were
// filled from: an f32 field whose text is still what it showed keeps its exact value, which six
// digits cannot carry. The first refused control stops it: its problem names the control.
std::optional<ConfigRecordProblem> TakeConfigForm(const ConfigForm& form, std::span<const ConfigFormEntry> entries,
                                                  std::span<const uint8_t> shown, std::span<uint8_t> record);

// The first field of `record`, in the form's order, that its dialog would refuse as shown.
std::optional<ConfigRecordProblem> CheckConfigFormRecord(const ConfigForm& form, std::span<const uint8_t> record);
