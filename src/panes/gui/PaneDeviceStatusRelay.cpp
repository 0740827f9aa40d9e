#include "panes/gui/PaneDeviceStatusRelay.h"

#include <QFormLayout>

#include "panes/StatusTexts.h"
#include "protocol/Device.h"
#include "widgets/GroupBoxColor.h"

CPaneDeviceStatusRelay::CPaneDeviceStatusRelay(QWidget* parent) : CPaneDeviceStatus(DEVICE_TYPE_RELAY, true, parent)
{
    auto* relays = new CGroupBoxColor(tr("Relay States"), this);
    auto* relayForm = new QFormLayout(relays);
    for (int relay = 1; relay <= 8; ++relay)
        AddValue(relayForm, QString::asprintf("%d:", relay), QString::asprintf("relay%d", relay));
    auto* adcs = new CGroupBoxColor(tr("ADCs"), this);
    auto* adcForm = new QFormLayout(adcs);
    AddValue(adcForm, tr("Temperature:"), "temperature");
    AddValue(adcForm, tr("Vdd:"), "vdd");
    AddValue(adcForm, tr("V24:"), "v24");
    AddGroups({relays, adcs});
}

CPaneDeviceStatus::Snapshot CPaneDeviceStatusRelay::Read(const CDevice& device) const
{
    const RELAY_STATUS s = device.Read(&DeviceImage::relayStatus);
    const auto texts = RelayStatusValueTexts(s);
    return {s.m_header, s.m_leds, s.m_errorFlags, {texts.begin(), texts.end()}};
}
