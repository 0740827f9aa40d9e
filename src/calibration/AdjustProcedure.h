#pragma once
// CAdjustProcedure: the fresh-air or gas adjustment of a board's channels, as the adjustment
// dialogs and olvane-cli run it. The board calibrates its sensors itself; the procedure tells it
// which channels to adjust and when (CALIBRATION_COMMAND operations 1 to 6), follows each
// channel's step in the board's live channel entries and gives every row the texts the user
// reads. It is stepped by Tick() every kTick (the dialog's timer, the CLI's loop) and never
// waits; every action only queues commands in CDevice.
//
//   CAdjustProcedure p(device, AdjustKind::Gas, selection);
//   p.Open();                 // operation 1 for every channel
//   p.Toggle(row);            // operation 4 (checked) or 1 (unchecked) for that channel
//   p.Start();                // operation 5 for the checked channels
//   ... p.Tick() every 100 ms; p.Row(i).status ...
//   p.Close();                // operation 6: the board ends the session
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Error.h"
#include "calibration/AdjustTexts.h"
#include "protocol/Records.h"

class CDevice;
struct DeviceImage;

// Whether a channel takes part in an adjustment, or why not.
enum class AdjustParticipation {
    TakesPart,
    NotInUse,    // its channel state is neither offline nor online
    ModbusHead,  // a main-board channel whose head is read over Modbus
    NotSelected, // not in the calibration channel selection
};
AdjustParticipation AdjustParticipationOf(uint32_t deviceType, const CHANNEL_SETTINGS& settings, bool selected);

// One row of the adjustment list, as shown.
struct AdjustRow {
    std::string channel;    // "1A", or "1" on a sensor card
    std::string gas;        // "RWGB: Methane 100.0 %LEL"
    std::string reading;    // m_calibrationReading with the channel's format and unit
    std::string autocal;    // the gas adjustment's auto-calibration value
    std::string adc;        // m_calibrationAdc
    std::string calibrated; // the stored ADC zero (fresh air) or span (gas)
    std::string status;
    bool takesPart = false;
    bool checked = false;
};

class CAdjustProcedure {
public:
    static constexpr std::chrono::milliseconds kTick{100};
    static constexpr int kBlinkTicks = 10;  // the blink flag changes once a second
    static constexpr int kStartupTicks = 5; // ticks without evaluation after opening and a start

    // `selection` is the calibration channel selection of the board's kind (one flag per
    // channel); a channel outside it does not take part.
    CAdjustProcedure(CDevice& device, AdjustKind kind, std::span<const bool> selection);

    AdjustKind Kind() const { return m_kind; }
    uint32_t DeviceType() const { return m_deviceType; }

    // Fills the rows from the device image and sends operation 1 with every channel marked, so
    // no channel of the board is left inside an earlier procedure.
    void Open();
    void Tick();

    // A click on a row: false for a row that does not take part, which keeps its state.
    bool Toggle(int row);
    // Checks these rows at once (one operation 2 or 4 for all of them); rows that do not take
    // part or are checked already are left as they are.
    void Check(std::span<const int> rows);
    // Unchecks every row when any is checked, else checks every row that takes part.
    void SelectAll();
    // The start button: the adjustment of every checked row begins. With no checked row nothing
    // is sent and the message says so.
    std::optional<std::string> Start();
    // Change Autocal: the value the checked rows share, as the edit shows it; or the message
    // why there is none ("Please select a channel.", "Please select one channel.").
    CResult<std::string> AutocalText() const;
    // The user's new value for the checked rows with a direct head; it goes to the board with
    // the next start. An entry that is no value is refused with its message and changes nothing.
    std::optional<std::string> SetAutocal(std::string_view text);
    // The way out, whichever it is: fresh air sends operation 1 for every channel it put into the
    // procedure; gas ends the session with operation 6. A second call does nothing.
    void Close();

    int RowCount() const { return static_cast<int>(m_rows.size()); }
    const AdjustRow& Row(int row) const { return m_rows.at(static_cast<std::size_t>(row)); }
    int CheckedCount() const;
    // Between the start and the end of every adjustment it started; the start button, Select
    // All and Change Autocal wait meanwhile.
    bool Busy() const { return m_busy; }
    bool Blink() const { return m_blink; }
    std::string_view SelectAllText() const;

    // The board's step and result for a row, as last read.
    uint8_t Step(int row) const { return Channel(row).step; }
    uint8_t Result(int row) const { return Channel(row).result; }
    // The row's status without the blink: a failure reads as its reason, never as the prompt.
    std::string_view SteadyStatus(int row) const;
    // The row reached the finished step after the last start that included it.
    bool Finished(int row) const { return Channel(row).finished; }
    // The channels the last Start() included.
    bool Started(int row) const { return Channel(row).started; }

private:
    struct ChannelState {
        CHANNEL_SETTINGS settings{};
        int32_t autocal = 0;
        uint8_t step = 0;
        uint8_t lastStep = 0;
        uint8_t result = 0;
        bool read = false;        // step and result have been read from the board
        bool entered = false;     // told operation 2, 3, 4 or 5 and not operation 1 since
        bool started = false;     // included in the last start
        bool seenRunning = false; // a running step seen at or since that start
        bool finished = false;
    };

    const ChannelState& Channel(int row) const { return m_channels.at(static_cast<std::size_t>(row)); }
    bool Direct(int row) const;
    AdjustRowState RowState(int row, bool blink) const;
    void Send(uint32_t operation, const std::vector<bool>& marked);
    void SetChecked(int row, bool checked);
    void ShowAutocal(int row);
    void Refresh(const DeviceImage& image, int row);

    CDevice& m_device;
    AdjustKind m_kind;
    uint32_t m_deviceType;
    std::vector<bool> m_selection;
    std::vector<AdjustRow> m_rows;
    std::vector<ChannelState> m_channels;
    int m_ticks = 0;
    int m_startupDelay = kStartupTicks;
    bool m_blink = false;
    bool m_busy = false;
    bool m_closed = false;
};
