/*
 * Shows a sensor card's sixteen signal counts and three board ADC counts, taken from the sensor
 * readings record, in the left column at two pairs a row. The output pins, bits 0 to 30 at three
 * pairs a row, come from the sensor status record and sit on the right.
 */
#include "panes/gui/PaneInputsOutputsSensor.h"

#include "protocol/Device.h"
#include "protocol/RecordText.h"
#include "widgets/GroupBoxColor.h"

CPaneInputsOutputsSensor::CPaneInputsOutputsSensor(QWidget* parent) : CPaneInputsOutputs(parent)
{
    CGroupBoxColor* adcs = AddGroup(tr("ADCs"), 0);
    // Signal i is stored in m_signals[i] and named "signal<i>", matching r.m_signals[i] in
    // UpdateValues.
    for (int i = 0; i < 16; ++i) {
        const std::string_view label = SensorSignalLabel(i);
        m_signals[static_cast<std::size_t>(i)] =
            AddCount(adcs, QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size())) + ':',
                     QString("signal%1").arg(i), 2);
    }
    // The board's own counts, in record order.
    m_board = {AddCount(adcs, tr("VBAT:"), "boardAdc0", 2), AddCount(adcs, tr("Internal Ref:"), "boardAdc1", 2),
               AddCount(adcs, tr("Temperature:"), "boardAdc2", 2)};
    m_outputs = AddPins(AddGroup(tr("Outputs"), 1), SensorOutputPinLabel, BitRange(0, 30), "output", 3);
}

void CPaneInputsOutputsSensor::UpdateValues(CDevice& device)
{
    // Nothing is read before a board is identified, and the fields keep what they showed.
    if (!device.Identified())
        return;
    const SENSOR_STATUS s = device.Read(&DeviceImage::sensorStatus);
    const SENSOR_READINGS r = device.Read(&DeviceImage::sensorReadings);
    ShowPins(m_outputs, s.m_outputPins);
    for (std::size_t i = 0; i < m_signals.size(); ++i)
        ShowCount(m_signals[i], r.m_signals[i]);
    // m_board[0..2] pair with r.m_boardAdc[0..2] in record order, so VBAT is index 0.
    for (std::size_t i = 0; i < m_board.size(); ++i)
        ShowCount(m_board[i], r.m_boardAdc[i]);
}

void CPaneInputsOutputsSensor::ClearValues()
{
    ClearPins(m_outputs);
    for (CountField& count : m_signals)
        ClearCount(count);
    for (CountField& count : m_board)
        ClearCount(count);
}
