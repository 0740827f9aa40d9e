/*
 * Sends an LED bit pattern with CMD_SET_LEDS and reads back m_leds from the status record that
 * matches the board's device type.
 */
#include "hwtest/LedTest.h"

#include "protocol/Device.h"

bool SendLeds(CDevice& device, uint32_t bits) { return device.Write(CMD_SET_LEDS, bits); }

uint8_t ReportedLeds(const CDevice& device, uint32_t deviceType)
{
    switch (deviceType) {
    case DEVICE_TYPE_MAIN: return device.Read(&DeviceImage::mainStatus).m_leds;
    case DEVICE_TYPE_RELAY: return device.Read(&DeviceImage::relayStatus).m_leds;
    case DEVICE_TYPE_SENSOR: return device.Read(&DeviceImage::sensorStatus).m_leds;
    default: return 0;
    }
}
