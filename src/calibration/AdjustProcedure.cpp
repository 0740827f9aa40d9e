/*
 * Runs one fresh-air or gas adjustment over a board's channels. Open builds one AdjustRow and one
 * ChannelState per channel from the device image. The user actions (Toggle, Check, SelectAll,
 * Start, SetAutocal) change the checked flags and queue calibration operations through Send. Send
 * also records which channels have entered the procedure. Tick reads the image again for each row
 * that takes part and updates step, result and status texts. Close uses the entered flags to
 * decide what to send when the dialog ends.
 */
#include "calibration/AdjustProcedure.h"

#include <algorithm>
#include <array>

#include "calibration/CalibrationCommand.h"
#include "calibration/CalibrationRows.h"
#include "protocol/ChannelNames.h"
#include "protocol/Device.h"
#include "protocol/ScaledValue.h"

AdjustParticipation AdjustParticipationOf(uint32_t deviceType, const CHANNEL_SETTINGS& settings, bool selected)
{
    if (!IsInUse(settings))
        return AdjustParticipation::NotInUse;
    // Only on a main board does a sensor head code at or above HEAD_CODE_FIRST_MODBUS exclude the
    // channel; this check comes before the selection.
    if (deviceType == DEVICE_TYPE_MAIN && settings.s_sensorHead >= HEAD_CODE_FIRST_MODBUS)
        return AdjustParticipation::ModbusHead;
    if (!selected)
        return AdjustParticipation::NotSelected;
    return AdjustParticipation::TakesPart;
}

// The selection is copied into the vector, so the caller's span does not need to outlive the
// procedure.
CAdjustProcedure::CAdjustProcedure(CDevice& device, AdjustKind kind, std::span<const bool> selection)
    : m_device(device), m_kind(kind), m_deviceType(device.DeviceType()), m_selection(selection.begin(), selection.end())
{
}

bool CAdjustProcedure::Direct(int row) const { return IsDirectHead(Channel(row).settings.s_sensorHead); }

AdjustRowState CAdjustProcedure::RowState(int row, bool blink) const
{
    const ChannelState& c = Channel(row);
    return {c.step, c.result, Row(row).checked, c.settings.s_sensorHead, c.settings.s_channelState, blink};
}

void CAdjustProcedure::Open()
{
    const DeviceImage image = m_device.ReadImage();
    const int count = ChannelCountOf(m_deviceType);
    m_rows.assign(static_cast<std::size_t>(count), {});
    m_channels.assign(static_cast<std::size_t>(count), {});
    for (int i = 0; i < count; ++i) {
        ChannelState& c = m_channels[static_cast<std::size_t>(i)];
        AdjustRow& r = m_rows[static_cast<std::size_t>(i)];
        c.settings = image.channelSettings[static_cast<std::size_t>(i)];
        const CHANNEL_CALIBRATION& calibration = image.channelCalibration[static_cast<std::size_t>(i)];
        // A channel beyond the end of the selection counts as not selected.
        const bool selected = i < static_cast<int>(m_selection.size()) && m_selection[static_cast<std::size_t>(i)];
        r.channel = ChannelName(m_deviceType, i);
        r.gas = GasLabel(c.settings);
        r.takesPart = AdjustParticipationOf(m_deviceType, c.settings, selected) == AdjustParticipation::TakesPart;
        r.status = OpeningStatusText(c.settings.s_channelState, m_deviceType == DEVICE_TYPE_MAIN,
                                     SlotHoldsSensorCard(image, i));
        // Only the gas kind reads the stored auto-calibration value, because only operation 5
        // sends it to the board.
        if (m_kind == AdjustKind::Gas) {
            c.autocal = calibration.s_calibratedAutoCal;
            ShowAutocal(i);
        }
        if (Direct(i))
            r.calibrated = std::to_string(m_kind == AdjustKind::FreshAir ? calibration.s_calibratedAdcZero
                                                                         : calibration.s_calibratedAdcSpan);
    }
    // No channel of the board stays in a procedure another session left it in.
    Send(CALIBRATE_LEAVE, std::vector<bool>(static_cast<std::size_t>(count), true));
    // Resets the tick state so that a reopened procedure starts with the full start-up delay and
    // no pending close.
    m_ticks = 0;
    m_blink = false;
    m_startupDelay = kStartupTicks;
    m_busy = false;
    m_closed = false;
}

void CAdjustProcedure::ShowAutocal(int row)
{
    const ChannelState& c = Channel(row);
    AdjustRow& r = m_rows.at(static_cast<std::size_t>(row));
    // Rows that do not take part and rows with a non-direct head show no auto-calibration value.
    r.autocal = r.takesPart && Direct(row)
                    ? RenderScaled(c.autocal, c.settings.s_sensorFormat) + " " + UnitLabel(c.settings)
                    : std::string();
}

void CAdjustProcedure::Send(uint32_t operation, const std::vector<bool>& marked)
{
    std::vector<int32_t> values(marked.size(), 0);
    // Only the gas start carries values; every other operation sends 0 for each channel.
    if (operation == CALIBRATE_GAS_START)
        for (std::size_t i = 0; i < marked.size(); ++i)
            values[i] = m_channels[i].autocal;
    // vector<bool> has no contiguous bool storage, so the flags are copied into an array that a
    // span can point at.
    std::array<bool, kMaxChannels> flags{};
    std::copy_n(marked.begin(), std::min(marked.size(), flags.size()), flags.begin());
    SendCalibrationCommand(m_device, MakeCalibrationCommand(operation, std::span<const bool>(flags.data(), marked.size()),
                                                            values));
    // Operation 1 clears entered for the marked channels and every other operation sets it; Close
    // relies on this in fresh-air mode.
    const bool leaving = operation == CALIBRATE_LEAVE;
    for (std::size_t i = 0; i < marked.size(); ++i)
        if (marked[i])
            m_channels[i].entered = !leaving;
}

void CAdjustProcedure::Tick()
{
    if (m_deviceType == DEVICE_TYPE_MAIN)
        m_device.RequestRead(CMD_READ_MAIN_DIAGNOSTICS);
    // At 100 ms per tick, 10 ticks flip the blink once a second.
    if (++m_ticks % kBlinkTicks == 0)
        m_blink = !m_blink;
    // For 5 ticks after Open or Start (500 ms), only the diagnostics read and the blink run, so
    // steps the board has not yet updated are not evaluated.
    if (m_startupDelay > 0) {
        --m_startupDelay;
        return;
    }
    const DeviceImage image = m_device.ReadImage();
    bool running = false;
    for (int i = 0; i < RowCount(); ++i) {
        if (!Row(i).takesPart)
            continue;
        Refresh(image, i);
        const ChannelState& c = Channel(i);
        // Busy ends on the first evaluated tick in which no participating row is in a running
        // step.
        if (m_busy && IsRunningStep(m_kind, c.step))
            running = true;
    }
    if (m_busy && !running)
        m_busy = false;
}

void CAdjustProcedure::Refresh(const DeviceImage& image, int row)
{
    ChannelState& c = m_channels.at(static_cast<std::size_t>(row));
    AdjustRow& r = m_rows.at(static_cast<std::size_t>(row));
    const CHANNEL_STATUS live = LiveChannel(image, row);
    const bool mainBoard = m_deviceType == DEVICE_TYPE_MAIN;
    c.step = live.m_calibrationState;
    c.read = true;
    // A main board reports the results in their own fields; a sensor card's entry carries them in
    // m_buzzer and m_strobe.
    if (m_kind == AdjustKind::FreshAir)
        c.result = mainBoard ? live.m_freshAirResult : live.m_buzzer;
    else
        c.result = mainBoard ? live.m_gasAdjustResult : live.m_strobe;

    r.reading = RenderScaled(live.m_calibrationReading, c.settings.s_sensorFormat) + " " + UnitLabel(c.settings);
    if (Direct(row)) {
        r.adc = std::to_string(live.m_calibrationAdc);
        const CHANNEL_CALIBRATION& calibration = image.channelCalibration[static_cast<std::size_t>(row)];
        r.calibrated = std::to_string(m_kind == AdjustKind::FreshAir ? calibration.s_calibratedAdcZero
                                                                     : calibration.s_calibratedAdcSpan);
    }
    r.status = AdjustStatusText(m_kind, RowState(row, m_blink));

    // finished needs a running step first: a row that was started but is still at an earlier
    // finished step is not counted until the board moves it through a running step.
    if (c.started) {
        if (IsRunningStep(m_kind, c.step))
            c.seenRunning = true;
        else if (c.step == FinishedStep(m_kind) && c.seenRunning)
            c.finished = true;
    }
    // The checked flag is acted on only when the step changes, so a user's recheck of a finished
    // row is not undone on later ticks.
    if (c.step != c.lastStep) {
        // A pass leaves the row; so does any end at a head the board does not calibrate itself.
        if (r.checked && c.step == FinishedStep(m_kind) && (!Direct(row) || c.result == 0))
            SetChecked(row, false);
        c.lastStep = c.step;
    }
}

void CAdjustProcedure::SetChecked(int row, bool checked) { m_rows.at(static_cast<std::size_t>(row)).checked = checked; }

bool CAdjustProcedure::Toggle(int row)
{
    // Out-of-range rows return false just like rows that do not take part.
    if (row < 0 || row >= RowCount() || !Row(row).takesPart)
        return false;
    const bool checked = !Row(row).checked;
    SetChecked(row, checked);
    std::vector<bool> marked(m_rows.size(), false);
    marked[static_cast<std::size_t>(row)] = true;
    // Unchecking sends operation 1 for that one channel, so the board drops it from the procedure.
    Send(checked ? (m_kind == AdjustKind::FreshAir ? CALIBRATE_FRESH_AIR_SELECT : CALIBRATE_GAS_SELECT)
                 : CALIBRATE_LEAVE,
         marked);
    return true;
}

void CAdjustProcedure::Check(std::span<const int> rows)
{
    std::vector<bool> marked(m_rows.size(), false);
    bool any = false;
    for (int row : rows) {
        // Rows already checked are skipped, so no channel gets its select operation twice.
        if (row < 0 || row >= RowCount() || !Row(row).takesPart || Row(row).checked)
            continue;
        SetChecked(row, true);
        marked[static_cast<std::size_t>(row)] = true;
        any = true;
    }
    // If no row changed, nothing is sent.
    if (any)
        Send(m_kind == AdjustKind::FreshAir ? CALIBRATE_FRESH_AIR_SELECT : CALIBRATE_GAS_SELECT, marked);
}

void CAdjustProcedure::SelectAll()
{
    // Any checked row makes this call uncheck every row; for example, one checked row out of four
    // gives four unchecked rows.
    const bool uncheck = CheckedCount() > 0;
    std::vector<bool> marked(m_rows.size(), false);
    bool any = false;
    for (int i = 0; i < RowCount(); ++i) {
        if (!Row(i).takesPart)
            continue;
        SetChecked(i, !uncheck);
        if (uncheck)
            m_rows[static_cast<std::size_t>(i)].status.clear();
        marked[static_cast<std::size_t>(i)] = true;
        any = true;
    }
    if (!any)
        return;
    if (uncheck)
        Send(CALIBRATE_LEAVE, marked);
    else
        Send(m_kind == AdjustKind::FreshAir ? CALIBRATE_FRESH_AIR_SELECT : CALIBRATE_GAS_SELECT, marked);
}

std::optional<std::string> CAdjustProcedure::Start()
{
    if (CheckedCount() == 0)
        return m_kind == AdjustKind::FreshAir ? "Select one or more channels to fresh air adjust"
                                              : "Select one or more channels to gas adjust";
    std::vector<bool> marked(m_rows.size(), false);
    for (int i = 0; i < RowCount(); ++i) {
        ChannelState& c = m_channels[static_cast<std::size_t>(i)];
        // Every row is set here, so a row left out of this start loses its started mark from an
        // earlier start.
        c.started = Row(i).checked;
        // A channel already waiting for air or gas has its run ahead of it: a board that finishes
        // within the start-up delay is never seen adjusting, and its finished step still counts.
        c.seenRunning = c.read && IsRunningStep(m_kind, c.step);
        c.finished = false;
        if (!Row(i).checked)
            continue;
        marked[static_cast<std::size_t>(i)] = true;
        // Rows with a non-direct head keep their status; Refresh later shows "Calibrate at head"
        // for them.
        if (Direct(i))
            m_rows[static_cast<std::size_t>(i)].status = AdjustingText(m_kind);
    }
    Send(m_kind == AdjustKind::FreshAir ? CALIBRATE_FRESH_AIR_START : CALIBRATE_GAS_START, marked);
    // Busy stays set through the start-up delay, because the running check in Tick is skipped
    // until the delay ends.
    m_busy = true;
    m_startupDelay = kStartupTicks;
    return std::nullopt;
}

CResult<std::string> CAdjustProcedure::AutocalText() const
{
    std::optional<std::string> shared;
    for (int i = 0; i < RowCount(); ++i) {
        if (!Row(i).checked)
            continue;
        const ChannelState& c = Channel(i);
        const std::string text = RenderScaled(c.autocal, c.settings.s_sensorFormat);
        // Values are compared as rendered texts, so two values that render alike count as shared.
        if (shared && *shared != text)
            return CError("Please select one channel.");
        shared = text;
    }
    if (!shared)
        return CError("Please select a channel.");
    return *shared;
}

std::optional<std::string> CAdjustProcedure::SetAutocal(std::string_view text)
{
    const std::optional<int32_t> value = ParseScaled(text);
    if (!value)
        return "Enter a valid calibrated Auto Cal.";
    for (int i = 0; i < RowCount(); ++i) {
        // Checked rows with a non-direct head keep their value, and the method still reports
        // success.
        if (!Row(i).checked || !Direct(i))
            continue;
        m_channels[static_cast<std::size_t>(i)].autocal = *value;
        ShowAutocal(i);
    }
    return std::nullopt;
}

void CAdjustProcedure::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_kind == AdjustKind::Gas) {
        // The gas end marks no channel and carries parameter 60000 from CalibrationParameter.
        Send(CALIBRATE_GAS_END, std::vector<bool>(m_rows.size(), false));
    } else {
        std::vector<bool> marked(m_rows.size(), false);
        bool any = false;
        // Only channels whose last operation was not 1 are sent operation 1; if none qualify,
        // nothing is sent.
        for (std::size_t i = 0; i < m_channels.size(); ++i) {
            marked[i] = m_channels[i].entered;
            any = any || marked[i];
        }
        if (any)
            Send(CALIBRATE_LEAVE, marked);
    }
    // On a main board this queues one more diagnostics read, so the live entries after the close
    // can be read at once.
    if (m_deviceType == DEVICE_TYPE_MAIN)
        m_device.RequestRead(CMD_READ_MAIN_DIAGNOSTICS);
}

int CAdjustProcedure::CheckedCount() const
{
    return static_cast<int>(std::count_if(m_rows.begin(), m_rows.end(), [](const AdjustRow& r) { return r.checked; }));
}

std::string_view CAdjustProcedure::SelectAllText() const { return ::SelectAllText(CheckedCount()); }

std::string_view CAdjustProcedure::SteadyStatus(int row) const
{
    // Rows that do not take part, and rows not yet read, keep the text set by Open or by the user
    // actions.
    if (!Row(row).takesPart || !Channel(row).read)
        return Row(row).status;
    // With the blink cleared, a failed finished step shows its result text instead of the prompt.
    return AdjustStatusText(m_kind, RowState(row, false));
}
