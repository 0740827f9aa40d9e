/*
 * Builds a relay card's status pane from two groups, eight relay fields and three ADC fields, all
 * registered with AddValue. ShowValues reads the relay status record once, converts it to texts
 * and returns its header, LEDs and error word to the shared part.
 */
#include "panes/gui/PaneDeviceStatusRelay.h"

#include <QFormLayout>

#include "panes/StatusTexts.h"
#include "protocol/Device.h"
#include "widgets/GroupBoxColor.h"

CPaneDeviceStatusRelay::CPaneDeviceStatusRelay(QWidget* parent) : CPaneDeviceStatus(DEVICE_TYPE_RELAY, true, parent)
{
    auto* relays = new CGroupBoxColor(tr("Relay States"), this);
    auto* relayForm = new QFormLayout(relays);
    // Relays count from 1 in labels and names ("1:", "relay1") while the array starts at 0, so
    // relay 1 lands in m_relays[0] and relay 8 in m_relays[7].
    for (int relay = 1; relay <= 8; ++relay)
        m_relays[static_cast<std::size_t>(relay - 1)] =
            AddValue(relayForm, QString::asprintf("%d:", relay), QString::asprintf("relay%d", relay));
    auto* adcs = new CGroupBoxColor(tr("ADCs"), this);
    auto* adcForm = new QFormLayout(adcs);
    m_temperature = AddValue(adcForm, tr("Temperature:"), "temperature");
    m_vdd = AddValue(adcForm, tr("Vdd:"), "vdd");
    m_v24 = AddValue(adcForm, tr("V24:"), "v24");
    AddGroups({relays, adcs});
}

CPaneDeviceStatus::Snapshot CPaneDeviceStatusRelay::ShowValues(const CDevice& device)
{
    const RELAY_STATUS s = device.Read(&DeviceImage::relayStatus);
    const RelayStatusTexts t = RelayStatusTextsOf(s);
    // Each relay text goes to the field of the same index, relay 1 at index 0.
    for (std::size_t i = 0; i < m_relays.size(); ++i)
        SetText(m_relays[i], t.relays[i]);
    SetText(m_temperature, t.temperature);
    SetText(m_vdd, t.vdd);
    SetText(m_v24, t.v24);
    return {s.m_header, s.m_leds, s.m_errorFlags};
}
