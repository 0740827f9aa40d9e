/*
 * Builds a sensor card's status pane with one ADC group of temperature, Vdd and VBAT. The shared
 * part gets false for the cycle test, so it shows no progress. ShowValues reads the sensor status
 * record once and returns its header, LEDs and error word.
 */
#include "panes/gui/PaneDeviceStatusSensor.h"

#include <QFormLayout>

#include "panes/StatusTexts.h"
#include "protocol/Device.h"
#include "widgets/GroupBoxColor.h"

CPaneDeviceStatusSensor::CPaneDeviceStatusSensor(QWidget* parent)
    : CPaneDeviceStatus(DEVICE_TYPE_SENSOR, false, parent)
{
    auto* adcs = new CGroupBoxColor(tr("ADCs"), this);
    auto* adcForm = new QFormLayout(adcs);
    m_temperature = AddValue(adcForm, tr("Temp:"), "temperature");
    m_vdd = AddValue(adcForm, tr("Vdd:"), "vdd");
    m_vbat = AddValue(adcForm, tr("VBAT:"), "vbat");
    AddGroups({adcs});
}

CPaneDeviceStatus::Snapshot CPaneDeviceStatusSensor::ShowValues(const CDevice& device)
{
    // One read feeds both the fields and the returned snapshot, so both describe the same record.
    const SENSOR_STATUS s = device.Read(&DeviceImage::sensorStatus);
    const SensorStatusTexts t = SensorStatusTextsOf(s);
    SetText(m_temperature, t.temperature);
    SetText(m_vdd, t.vdd);
    SetText(m_vbat, t.vbat);
    return {s.m_header, s.m_leds, s.m_errorFlags};
}
