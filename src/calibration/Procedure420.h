#pragma once
// C420Procedure: what the 4-20 mA input and output calibrations share. Each channel has two
// points, one at 4 mA and one at 20 mA (input converter counts, or output PWM values); the
// procedure holds the user's values per row, the checked rows and the chosen point, and saves
// the points only when asked. Stepped by Tick() every kTick; it never waits.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Error.h"
#include "protocol/Records.h"

class CDevice;
struct DeviceImage;

enum class Point420 { At4mA, At20mA };

// The two points of channel `channel` in a 4-20 mA record, and the record with them replaced.
struct Points420 {
    uint16_t at4mA = 0;
    uint16_t at20mA = 0;
};
Points420 EntryPoints(const CALIBRATION_420& record, int channel);
void SetEntryPoints(CALIBRATION_420& record, int channel, Points420 points);

// A PWM value typed for the chosen point: digits only, at most 65535 (the record's field is 16
// bits); refused with "Please enter a valid 4 mA." or "Please enter a valid 20 mA.".
CResult<uint16_t> CheckPwmText(std::string_view text, Point420 point);

// Whether a channel's input (a 4-20 mA transmitter on a channel in use) or output can be
// calibrated: on a main board only where its card slot holds a sensor card.
bool Channel420InUse(const DeviceImage& image, int channel, bool output);

// "4.00 mA": a current in microamps as the lists show it.
std::string MilliampsText(uint16_t microamps);

struct Row420 {
    std::string channel;   // "1A", or "1" on a sensor card
    std::string gas;
    std::string milliamps; // the live loop current
    std::string live;      // the live input count or PWM value
    std::string at4mA;     // the row's values
    std::string at20mA;
    std::string status;
    bool inUse = false;
    bool checked = false;
};

class C420Procedure {
public:
    static constexpr std::chrono::milliseconds kTick{1000};

    virtual ~C420Procedure() = default;
    C420Procedure(const C420Procedure&) = delete;
    C420Procedure& operator=(const C420Procedure&) = delete;

    uint32_t DeviceType() const { return m_deviceType; }
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    const Row420& Row(int row) const { return m_rows.at(static_cast<std::size_t>(row)); }
    int CheckedCount() const;
    Point420 Point() const { return m_point; }
    // The row's value at a point (count or PWM value).
    int32_t Value(int row, Point420 point) const;
    std::string_view SelectAllText() const;

    // A click: false for a row that is not in use, which keeps its state.
    bool Toggle(int row);
    // Checks these rows (olvane-cli); rows that are not in use are left alone.
    void Check(std::span<const int> rows);
    void SelectAll();
    void SetPoint(Point420 point);
    // Every kTick: the live current and count of the rows in use, read afresh.
    void Tick();

protected:
    C420Procedure(CDevice& device, bool output);
    // The rows from the device image, the values from `incoming` (for every row, or only for
    // the rows in use).
    void Load(const DeviceImage& image, const CALIBRATION_420& incoming, bool valuesOfRowsInUseOnly);
    // After a click, Select All or a new point.
    virtual void Changed() { Refresh(); }
    // Checks a row without telling anyone (the caller does, once for all its rows).
    void MarkChecked(int row) { m_rows.at(static_cast<std::size_t>(row)).checked = true; }
    // Every column of the rows in use.
    void Refresh();
    void RefreshLive(const DeviceImage& image);
    void SetValue(int row, Point420 point, int32_t value);
    // The record to save: the board's points, with those of the rows in use replaced by the
    // dialog's; `changed` tells whether any row in use differs from what the board holds.
    CALIBRATION_420 RecordToSave(const CALIBRATION_420& incoming, bool& changed) const;
    // Writes the record with its size for the board; true when it was queued.
    bool WriteRecord(uint8_t command, const CALIBRATION_420& record);

    CDevice& m_device;

private:
    std::string StatusText(int row) const;

    bool m_output;
    uint32_t m_deviceType;
    std::vector<Row420> m_rows;
    std::vector<int32_t> m_at4mA;
    std::vector<int32_t> m_at20mA;
    std::vector<uint8_t> m_settingsState;
    std::vector<bool> m_slotHoldsSensorCard;
    Point420 m_point = Point420::At4mA;
};
