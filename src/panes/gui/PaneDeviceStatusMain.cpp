#include "panes/gui/PaneDeviceStatusMain.h"

#include <QFormLayout>

#include "panes/StatusTexts.h"
#include "protocol/Device.h"
#include "widgets/GroupBoxColor.h"

CPaneDeviceStatusMain::CPaneDeviceStatusMain(QWidget* parent) : CPaneDeviceStatus(DEVICE_TYPE_MAIN, true, parent)
{
    auto* adcs = new CGroupBoxColor(tr("ADCs"), this);
    auto* adcForm = new QFormLayout(adcs);
    AddValue(adcForm, tr("Temperature:"), "temperature");
    AddValue(adcForm, tr("Vdd:"), "vdd");
    AddValue(adcForm, tr("V24:"), "v24");
    AddValue(adcForm, tr("Charging:"), "chargingVolts");
    auto* power = new CGroupBoxColor(tr("Power"), this);
    auto* powerForm = new QFormLayout(power);
    AddValue(powerForm, tr("Source:"), "powerSource");
    AddValue(powerForm, tr("Charging:"), "chargingState");
    AddValue(powerForm, tr("Frequency:"), "frequency");
    AddValue(powerForm, tr("Vin:"), "vin");
    AddGroups({adcs, power});
}

CPaneDeviceStatus::Snapshot CPaneDeviceStatusMain::Read(const CDevice& device) const
{
    const MAIN_STATUS s = device.Read(&DeviceImage::mainStatus);
    const MAIN_HARDWARE_SETTINGS hw = device.Read(&DeviceImage::mainHardwareSettings);
    const auto texts = MainStatusValueTexts(s, (hw.m_hardwareSettingsFlags & kHardwareFlagChargingEnabled) != 0);
    return {s.m_header, s.m_leds, s.m_errorFlags, {texts.begin(), texts.end()}};
}
