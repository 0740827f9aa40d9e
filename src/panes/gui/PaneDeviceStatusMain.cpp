/*
 * Builds the main board's status pane from two value groups, ADCs and power, whose fields are
 * registered through AddValue so the shared ClearValues empties them with the rest. On each
 * refresh ShowValues reads the main status record and the hardware settings once and turns them
 * into texts. It writes each field through SetText, which rewrites it only when its text changed,
 * and hands the header, LED byte and error word back to the shared part of the pane.
 */
#include "panes/gui/PaneDeviceStatusMain.h"

#include <QFormLayout>

#include "panes/StatusTexts.h"
#include "protocol/Device.h"
#include "widgets/GroupBoxColor.h"

// Passing true for showsCycleTest makes the shared part show the cycle test's progress for this
// board.
CPaneDeviceStatusMain::CPaneDeviceStatusMain(QWidget* parent) : CPaneDeviceStatus(DEVICE_TYPE_MAIN, true, parent)
{
    auto* adcs = new CGroupBoxColor(tr("ADCs"), this);
    auto* adcForm = new QFormLayout(adcs);
    m_temperature = AddValue(adcForm, tr("Temperature:"), "temperature");
    m_vdd = AddValue(adcForm, tr("Vdd:"), "vdd");
    m_v24 = AddValue(adcForm, tr("V24:"), "v24");
    m_chargingVolts = AddValue(adcForm, tr("Charging:"), "chargingVolts");
    auto* power = new CGroupBoxColor(tr("Power"), this);
    auto* powerForm = new QFormLayout(power);
    m_powerSource = AddValue(powerForm, tr("Source:"), "powerSource");
    m_chargingState = AddValue(powerForm, tr("Charging:"), "chargingState");
    m_frequency = AddValue(powerForm, tr("Frequency:"), "frequency");
    m_vin = AddValue(powerForm, tr("Vin:"), "vin");
    AddGroups({adcs, power});
}

CPaneDeviceStatus::Snapshot CPaneDeviceStatusMain::ShowValues(const CDevice& device)
{
    const MAIN_STATUS s = device.Read(&DeviceImage::mainStatus);
    const MAIN_HARDWARE_SETTINGS hw = device.Read(&DeviceImage::mainHardwareSettings);
    // The charging texts depend on whether the hardware settings' flags enable charging, which is
    // why a second record is read besides the status.
    const MainStatusTexts t = MainStatusTextsOf(s, (hw.m_hardwareSettingsFlags & kHardwareFlagChargingEnabled) != 0);
    SetText(m_temperature, t.temperature);
    SetText(m_vdd, t.vdd);
    SetText(m_v24, t.v24);
    SetText(m_chargingVolts, t.chargingVolts);
    SetText(m_powerSource, t.powerSource);
    SetText(m_chargingState, t.chargingState);
    SetText(m_frequency, t.frequency);
    SetText(m_vin, t.vin);
    return {s.m_header, s.m_leds, s.m_errorFlags};
}
