/*
 * Runs the 4-20 mA input calibration on C420Procedure. Open loads the rows and stored points from
 * a device image. TakePoint copies each checked row's live input count into the chosen point. Save
 * writes the record only when a row in use changed.
 */
#include "calibration/Input420Procedure.h"

#include "calibration/CalibrationRows.h"
#include "protocol/Device.h"

CInput420Procedure::CInput420Procedure(CDevice& device) : C420Procedure(device, false) {}

void CInput420Procedure::Open()
{
    const DeviceImage image = m_device.ReadImage();
    // A main board's rows that are not in use start from zero; a card's from its record.
    Load(image, image.input420Calibration, DeviceType() == DEVICE_TYPE_MAIN);
}

std::string_view CInput420Procedure::TakePointText() const
{
    return Point() == Point420::At4mA ? "Set 4 mA\r\nCalibration" : "Set 20 mA\r\nCalibration";
}

void CInput420Procedure::TakePoint()
{
    // The image is read at the click, so each checked row takes the count as it is at that moment.
    const DeviceImage image = m_device.ReadImage();
    for (int i = 0; i < RowCount(); ++i)
        if (Row(i).checked)
            SetValue(i, Point(), LiveChannel(image, i).m_inputAdc);
    Refresh();
}

bool CInput420Procedure::Save()
{
    bool changed = false;
    const CALIBRATION_420 record = RecordToSave(m_device.Read(&DeviceImage::input420Calibration), changed);
    // When no row in use changed, nothing is sent and Save returns false.
    return changed && WriteRecord(CMD_WRITE_420_INPUT_CALIBRATION, record);
}
