/*
 * Holds the shared state of both 4-20 mA calibrations: the per-channel rows, the two point values
 * per row, the checked rows and the chosen point. Load rebuilds all of this from a device image.
 * Each click, Select All or point change ends in the virtual Changed. Refresh rewrites the value
 * and status columns, and RefreshLive rewrites the live columns. RecordToSave and WriteRecord
 * produce and send the record.
 */
#include "calibration/Procedure420.h"

#include <algorithm>

#include "calibration/CalibrationRows.h"
#include "protocol/ChannelNames.h"
#include "protocol/Device.h"
#include "protocol/ScaledValue.h"

namespace {

constexpr int kMilliampsFormat = 3; // "x.xx": 4000 microamps show as 4.00

} // namespace

Points420 EntryPoints(const CALIBRATION_420& record, int channel)
{
    const uint32_t entry = record.m_entries[channel];
    // The low 16 bits hold the 4 mA point and the high 16 bits the 20 mA point. For example, entry
    // 0x3A2F0BA3 gives 2979 at 4 mA and 14895 at 20 mA.
    return {static_cast<uint16_t>(entry & 0xFFFF), static_cast<uint16_t>(entry >> 16)};
}

void SetEntryPoints(CALIBRATION_420& record, int channel, Points420 points)
{
    record.m_entries[channel] = static_cast<uint32_t>(points.at20mA) << 16 | points.at4mA;
}

CResult<uint16_t> CheckPwmText(std::string_view text, Point420 point)
{
    const char* message = point == Point420::At4mA ? "Please enter a valid 4 mA." : "Please enter a valid 20 mA.";
    // At most five digits keeps the sum below 100000, which fits an int. Signs, spaces and decimal
    // points are refused. Leading zeros are accepted: "00042" gives 42.
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return CError(message);
    int value = 0;
    for (char c : text)
        value = value * 10 + (c - '0');
    // Five digits can still exceed the 16-bit field; for example, "70000" is refused here.
    if (value > 0xFFFF)
        return CError(message);
    return static_cast<uint16_t>(value);
}

bool Channel420InUse(const DeviceImage& image, int channel, bool output)
{
    // Indices outside the board's channels, and main-board channels whose slot holds no sensor
    // card, are never in use.
    if (channel < 0 || channel >= ChannelCountOf(image.identity.m_deviceType) ||
        !SlotHoldsSensorCard(image, channel))
        return false;
    // Every output of a sensor card can be driven; an input needs a transmitter in use.
    const CHANNEL_SETTINGS& s = image.channelSettings[static_cast<std::size_t>(channel)];
    return output || (IsInUse(s) && s.s_sensorHead == HEAD_CODE_420);
}

std::string MilliampsText(uint16_t microamps) { return RenderScaled(microamps, kMilliampsFormat) + " mA"; }

C420Procedure::C420Procedure(CDevice& device, bool output)
    : m_device(device), m_output(output), m_deviceType(device.DeviceType())
{
}

void C420Procedure::Load(const DeviceImage& image, const CALIBRATION_420& incoming, bool valuesOfRowsInUseOnly)
{
    const int count = ChannelCountOf(m_deviceType);
    const auto n = static_cast<std::size_t>(count);
    // Every vector is reset to the board's channel count, so a second Load drops all checks and
    // typed values. m_point is kept.
    m_rows.assign(n, {});
    m_at4mA.assign(n, 0);
    m_at20mA.assign(n, 0);
    m_settingsState.assign(n, 0);
    m_slotHoldsSensorCard.assign(n, false);
    for (int i = 0; i < count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const CHANNEL_SETTINGS& s = image.channelSettings[k];
        Row420& r = m_rows[k];
        m_settingsState[k] = s.s_channelState;
        m_slotHoldsSensorCard[k] = SlotHoldsSensorCard(image, i);
        r.channel = ChannelName(m_deviceType, i);
        r.gas = GasLabel(s);
        r.inUse = Channel420InUse(image, i, m_output);
        // When only rows in use take values, the other rows keep 0 for both points.
        if (r.inUse || !valuesOfRowsInUseOnly) {
            const Points420 points = EntryPoints(incoming, i);
            m_at4mA[k] = points.at4mA;
            m_at20mA[k] = points.at20mA;
        }
        // Set here because Refresh skips rows not in use, so their status never changes after Load
        // and their value columns stay empty.
        r.status = StatusText(i);
    }
    RefreshLive(image);
    Refresh();
}

std::string C420Procedure::StatusText(int row) const
{
    const auto k = static_cast<std::size_t>(row);
    // The checks run in order: a main-board slot without a sensor card wins, then a checked row
    // shows the point it is at, and only then the channel state. Any state other than offline or
    // online reads "Not Used".
    if (m_deviceType == DEVICE_TYPE_MAIN && !m_slotHoldsSensorCard[k])
        return m_output ? "No 4-20 Outpout" : "Not Installed";
    if (m_rows[k].checked) {
        const bool at4 = m_point == Point420::At4mA;
        if (m_output)
            return at4 ? "4 mA Output" : "20 mA Output";
        return at4 ? "Supply 4 mA" : "Supply 20 mA";
    }
    switch (m_settingsState[k]) {
    case SETTINGS_STATE_OFFLINE: return "Offline";
    case SETTINGS_STATE_ONLINE: return "Online";
    default: return "Not Used";
    }
}

void C420Procedure::Refresh()
{
    for (int i = 0; i < RowCount(); ++i) {
        Row420& r = m_rows[static_cast<std::size_t>(i)];
        if (!r.inUse)
            continue;
        r.at4mA = std::to_string(Value(i, Point420::At4mA));
        r.at20mA = std::to_string(Value(i, Point420::At20mA));
        r.status = StatusText(i);
    }
}

void C420Procedure::RefreshLive(const DeviceImage& image)
{
    for (int i = 0; i < RowCount(); ++i) {
        Row420& r = m_rows[static_cast<std::size_t>(i)];
        if (!r.inUse)
            continue;
        const CHANNEL_STATUS live = LiveChannel(image, i);
        r.milliamps = MilliampsText(m_output ? live.m_outputMicroamps : live.m_inputMicroamps);
        r.live = std::to_string(m_output ? live.m_pwm : live.m_inputAdc);
    }
}

void C420Procedure::Tick()
{
    RefreshLive(m_device.ReadImage());
    // A main board is asked to read its diagnostics again, which LiveChannel draws on for a main
    // board. A sensor card gets no request here.
    if (m_deviceType == DEVICE_TYPE_MAIN)
        m_device.RequestRead(CMD_READ_MAIN_DIAGNOSTICS);
}

int C420Procedure::CheckedCount() const
{
    return static_cast<int>(std::count_if(m_rows.begin(), m_rows.end(), [](const Row420& r) { return r.checked; }));
}

int32_t C420Procedure::Value(int row, Point420 point) const
{
    const auto k = static_cast<std::size_t>(row);
    // `at` throws std::out_of_range for a row outside the loaded channels.
    return point == Point420::At4mA ? m_at4mA.at(k) : m_at20mA.at(k);
}

void C420Procedure::SetValue(int row, Point420 point, int32_t value)
{
    const auto k = static_cast<std::size_t>(row);
    (point == Point420::At4mA ? m_at4mA : m_at20mA).at(k) = value;
}

std::string_view C420Procedure::SelectAllText() const { return ::SelectAllText(CheckedCount()); }

bool C420Procedure::Toggle(int row)
{
    // Rows not in use cannot be checked through here, which keeps them out of Drive and
    // SharedValue.
    if (row < 0 || row >= RowCount() || !Row(row).inUse)
        return false;
    Row420& r = m_rows[static_cast<std::size_t>(row)];
    r.checked = !r.checked;
    Changed();
    return true;
}

void C420Procedure::Check(std::span<const int> rows)
{
    for (int row : rows)
        if (row >= 0 && row < RowCount() && Row(row).inUse)
            MarkChecked(row);
    // Changed runs once, even when none of the given rows could be checked.
    Changed();
}

void C420Procedure::SelectAll()
{
    // With no row checked, every row in use is checked. With any row checked, all are cleared; for
    // example, two checked rows lead to none.
    const bool check = CheckedCount() == 0;
    for (Row420& r : m_rows)
        if (r.inUse)
            r.checked = check;
    Changed();
}

void C420Procedure::SetPoint(Point420 point)
{
    // Choosing the point already shown calls no Changed, so an output is not driven again.
    if (point == m_point)
        return;
    m_point = point;
    Changed();
}

CALIBRATION_420 C420Procedure::RecordToSave(const CALIBRATION_420& incoming, bool& changed) const
{
    // Channels the technician could not adjust keep what the board holds for them.
    CALIBRATION_420 record = incoming;
    changed = false;
    for (int i = 0; i < RowCount(); ++i) {
        if (!Row(i).inUse)
            continue;
        // The values already lie in 0 to 65535, so the cast to 16 bits loses nothing.
        const Points420 points{static_cast<uint16_t>(Value(i, Point420::At4mA)),
                               static_cast<uint16_t>(Value(i, Point420::At20mA))};
        SetEntryPoints(record, i, points);
        changed = changed || record.m_entries[i] != incoming.m_entries[i];
    }
    return record;
}

bool C420Procedure::WriteRecord(uint8_t command, const CALIBRATION_420& record)
{
    const uint16_t size = Calibration420Size(m_deviceType);
    // Only Calibration420Size(m_deviceType) bytes from the start of the record are sent, so the
    // byte count depends on the board type.
    return m_device.Write(command, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&record), size));
}
