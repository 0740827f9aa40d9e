/*
 * Runs the 4-20 mA output calibration on C420Procedure. After Open, every Changed() call and every
 * Adjust or DriveAt call goes through Drive. Drive sends operation 8 with each checked row's value
 * for the chosen point and sets m_driving. End sends the operation with nothing marked, and Save
 * and the destructor both call it first.
 */
#include "calibration/Output420Procedure.h"

#include <array>

#include "calibration/CalibrationCommand.h"
#include "protocol/Device.h"

COutput420Procedure::COutput420Procedure(CDevice& device) : C420Procedure(device, true) {}

COutput420Procedure::~COutput420Procedure() { End(); }

void COutput420Procedure::Open()
{
    const DeviceImage image = m_device.ReadImage();
    Load(image, image.output420Calibration, false);
    m_opened = true;
    Drive();
}

void COutput420Procedure::Changed()
{
    // Nothing is driven before the procedure has opened: a point chosen first goes out with it.
    if (m_opened)
        Drive();
}

void COutput420Procedure::Drive()
{
    Refresh();
    // Unchecked channels stay unmarked with value 0 in the command.
    std::array<bool, kMaxChannels> marked{};
    std::array<int32_t, kMaxChannels> values{};
    for (int i = 0; i < RowCount(); ++i) {
        if (!Row(i).checked)
            continue;
        marked[static_cast<std::size_t>(i)] = true;
        values[static_cast<std::size_t>(i)] = Value(i, Point());
    }
    SendCalibrationCommand(m_device, MakeCalibrationCommand(CALIBRATE_DRIVE_420_OUTPUT, marked, values));
    // Lets End know there is a drive to stop; without a drive, End sends nothing.
    m_driving = true;
}

int32_t COutput420Procedure::SharedValue(Point420 point) const
{
    // -1 can mark "differ or none checked" because every stored value comes from a 16-bit field
    // and lies in 0 to 65535. For example, checked rows holding 2979 and 2979 give 2979, while
    // 2979 and 3000 give -1.
    int32_t shared = -1;
    for (int i = 0; i < RowCount(); ++i) {
        if (!Row(i).checked)
            continue;
        if (shared != -1 && shared != Value(i, point))
            return -1;
        shared = Value(i, point);
    }
    return shared;
}

void COutput420Procedure::Adjust(uint16_t at4mA, uint16_t at20mA)
{
    for (int i = 0; i < RowCount(); ++i) {
        if (!Row(i).checked)
            continue;
        SetValue(i, Point420::At4mA, at4mA);
        SetValue(i, Point420::At20mA, at20mA);
    }
    Drive();
}

void COutput420Procedure::DriveAt(std::span<const int> rows, uint16_t pwm)
{
    for (int row : rows) {
        // Indices out of range and rows not in use are skipped without a refusal.
        if (row < 0 || row >= RowCount() || !Row(row).inUse)
            continue;
        // MarkChecked does not call Changed, so all the rows are driven by the single Drive below.
        MarkChecked(row);
        SetValue(row, Point(), pwm);
    }
    Drive();
}

void COutput420Procedure::End()
{
    if (!m_driving)
        return;
    m_driving = false;
    SendCalibrationCommand(m_device, MakeCalibrationCommand(CALIBRATE_DRIVE_420_OUTPUT, {}));
}

bool COutput420Procedure::Save()
{
    // The outputs stop being driven before the record is built and written.
    End();
    bool changed = false;
    const CALIBRATION_420 record = RecordToSave(m_device.Read(&DeviceImage::output420Calibration), changed);
    return changed && WriteRecord(CMD_WRITE_420_OUTPUT_CALIBRATION, record);
}
