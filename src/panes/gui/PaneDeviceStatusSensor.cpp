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
    AddValue(adcForm, tr("Temp:"), "temperature");
    AddValue(adcForm, tr("Vdd:"), "vdd");
    AddValue(adcForm, tr("VBAT:"), "vbat");
    AddGroups({adcs});
}

CPaneDeviceStatus::Snapshot CPaneDeviceStatusSensor::Read(const CDevice& device) const
{
    const SENSOR_STATUS s = device.Read(&DeviceImage::sensorStatus);
    const auto texts = SensorStatusValueTexts(s);
    return {s.m_header, s.m_leds, s.m_errorFlags, {texts.begin(), texts.end()}};
}
