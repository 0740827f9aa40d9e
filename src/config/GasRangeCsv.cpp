/*
 * Builds the gas range CSV by walking the sorted gas range list, turning each entry into its
 * channel defaults and rendering the range, dead band and three alarm setpoints in the entry's
 * format followed by its unit. Writing goes through SaveFileAtomically, and a failure is rewrapped
 * under the dialog's own message.
 */
#include "config/GasRangeCsv.h"

#include "base/AtomicFile.h"
#include "config/GasTables.h"
#include "protocol/RecordText.h"
#include "protocol/ScaledValue.h"

namespace {

std::string CsvField(std::string text)
{
    // Texts without a comma, quote or line break are written unchanged; otherwise the whole field
    // is quoted and each quote doubled, so a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// The 4-20 mA head gets this column text instead of its short head name.
std::string GasTypeText(uint8_t head) { return head == kHead420 ? "4-20mA" : std::string(HeadTypeShortName(head)); }

} // namespace

std::string GasRangeCsvText(const CGasTables& tables)
{
    std::string out = "Gas Type,Gas Name,Gas Range,Dead Band,Alarm 1,Alarm 2,Alarm3\r\n";
    for (const NameListItem& item : tables.GasRangeList()) {
        const CHANNEL_SETTINGS s = tables.ChannelDefaults(item.index);
        const int format = s.s_sensorFormat;
        const std::string unit = FixedText(s.s_sensorUnitName);
        auto withUnit = [&](int32_t value) { return RenderScaled(value, format) + " " + unit; };
        // "Error" marks a dead band other than range / 50 in integer division: a range of 1000
        // expects 20.
        const char* check = s.s_sensorDeadBand == s.s_sensorRange / 50 ? "" : "Error";
        out += CsvField(GasTypeText(s.s_sensorHead)) + "," + CsvField(FixedText(s.s_sensorGasName)) + "," +
               CsvField(withUnit(s.s_sensorRange)) + "," + CsvField(withUnit(s.s_sensorDeadBand) + " " + check) +
               "," + CsvField(withUnit(s.s_alarm[0].s_setpoint)) + "," + CsvField(withUnit(s.s_alarm[1].s_setpoint)) +
               "," + CsvField(withUnit(s.s_alarm[2].s_setpoint)) + "\r\n";
    }
    return out;
}

std::optional<CError> WriteGasRangeCsv(const CGasTables& tables, const std::string& path)
{
    if (auto error = SaveFileAtomically(path, GasRangeCsvText(tables)))
        return CError("Failed to open file.", error->Reason(), error->Code());
    return std::nullopt;
}
