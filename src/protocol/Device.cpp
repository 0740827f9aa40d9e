/*
 * Keeps the PC's image of one board and decides what the link sends next. Requests live as
 * per-command flags with outgoing payload copies, plus one state per channel for settings and
 * calibration. GetNextCommand reads them in a fixed priority order without changing them.
 * DecodeResponse stores each answer in the image, clears the request it answers and raises
 * follow-up reads, including those a status marks as changed; on a reported restart the status
 * decoders call Reset to start over from the identity read. Flags, channel states and counters are
 * atomics, while the image, outgoing copies and queues are guarded by m_imageMutex.
 */
#include "protocol/Device.h"

#include <cstring>

#include "base/NotifySink.h"
#include "base/ServiceLog.h"
#include "protocol/ClockCommands.h"

namespace {

// Priority orders of the scheduler.
constexpr uint8_t kWriteOrder[] = {51, 2, 3, 9, 5, 6, 7, 24, 26, 28, 31, 33, 35};
// kWriteOrder holds, by command number: alarm action, device action, test mode, operating mode,
// set clock, MCU pins, LEDs, then the three configuration writes and the three hardware-settings
// writes. This second list follows the relay writes: the tests, the 4-20 mA calibration writes,
// LEL current and the calibration defaults request.
constexpr uint8_t kWriteOrderAfterRelays[] = {37, 39, 40, 53, 55, 57, 58};
// The reads in send order. The list also decides which slots count as reads, so Write rejects
// these numbers and AnyWritePending skips them.
constexpr uint8_t kReadOrder[] = {1, 4, 23, 25, 27, 30, 32, 34, 36, 46, 47, 38, 41, 52, 54, 59, 56};

bool IsReadFlag(int slot)
{
    for (uint8_t c : kReadOrder)
        if (c == slot)
            return true;
    return false;
}

} // namespace

// Uses the program's shared service log.
CDevice::CDevice(INotifySink* mainFrame) : CDevice(mainFrame, ServiceLog()) {}

CDevice::CDevice(INotifySink* mainFrame, CServiceLog& log) : m_mainFrame(mainFrame), m_log(log)
{
    // Leaves only the identity read raised, so that is the first command asked for.
    Reset();
}

// ---------------------------------------------------------------- scheduler

bool CDevice::FillCommand(int slot, uint8_t command, OutgoingCommand& out) const
{
    // slot is the flag index and command the number sent. They differ only for the two relay
    // slots, which both go out as CMD_SET_RELAYS.
    if (!Flag(slot))
        return false;
    out.command = command;
    std::lock_guard lock(m_imageMutex);
    // The payload is copied under the lock that writers take, so a Write arriving meanwhile cannot
    // leave a half-old, half-new payload.
    out.length = m_outgoingSize[slot];
    std::memcpy(out.payload.data(), m_outgoing[slot].data(), out.length);
    return true;
}

// Nothing is cleared here, so every call returns the same command until its answer changes a flag
// or channel state. Order: fixed writes, relays, later writes, channel settings writes, channel
// calibration writes, calibrate, fixed reads, then channel settings reads and channel calibration
// reads. With nothing pending, a default OutgoingCommand comes back.
OutgoingCommand CDevice::GetNextCommand() const
{
    OutgoingCommand out;
    for (uint8_t c : kWriteOrder)
        if (FillCommand(c, c, out))
            return out;
    // The system relay form goes before the relay card form.
    if (FillCommand(kFlagSystemRelays, CMD_SET_RELAYS, out) || FillCommand(kFlagRelays, CMD_SET_RELAYS, out))
        return out;
    for (uint8_t c : kWriteOrderAfterRelays)
        if (FillCommand(c, c, out))
            return out;

    for (int i = 0; i < kMaxChannels; ++i) {
        // Settings writes of all channels, lowest channel first, go before any calibration write.
        if (m_channelSettingsState[i].load(std::memory_order_acquire) == CHANNEL_WRITE_PENDING) {
            out.command = static_cast<uint8_t>(CMD_WRITE_CHANNEL_SETTINGS + i);
            out.length = sizeof(CHANNEL_SETTINGS);
            std::lock_guard lock(m_imageMutex);
            std::memcpy(out.payload.data(), &m_outgoingChannelSettings[i], out.length);
            return out;
        }
    }
    for (int i = 0; i < kMaxChannels; ++i) {
        if (m_channelCalibrationState[i].load(std::memory_order_acquire) == CHANNEL_WRITE_PENDING) {
            out.command = static_cast<uint8_t>(CMD_WRITE_CHANNEL_CALIBRATION + i);
            out.length = sizeof(CHANNEL_CALIBRATION);
            std::lock_guard lock(m_imageMutex);
            std::memcpy(out.payload.data(), &m_outgoingChannelCalibration[i], out.length);
            return out;
        }
    }
    // The calibrate command waits behind every channel write.
    if (FillCommand(CMD_CALIBRATE, CMD_CALIBRATE, out))
        return out;

    // Reads carry no payload.
    for (uint8_t c : kReadOrder) {
        if (Flag(c)) {
            out.command = c;
            out.length = 0;
            return out;
        }
    }
    // Channel reads come only after every fixed read.
    for (int i = 0; i < kMaxChannels; ++i)
        if (m_channelSettingsState[i].load(std::memory_order_acquire) == CHANNEL_READ_PENDING)
            return OutgoingCommand{static_cast<uint8_t>(CMD_READ_CHANNEL_SETTINGS + i)};
    for (int i = 0; i < kMaxChannels; ++i)
        if (m_channelCalibrationState[i].load(std::memory_order_acquire) == CHANNEL_READ_PENDING)
            return OutgoingCommand{static_cast<uint8_t>(CMD_READ_CHANNEL_CALIBRATION + i)};
    return OutgoingCommand{};
}

// Any board type without its own status read, the main board included, is kept alive with the
// identity read.
uint8_t CDevice::KeepAliveCommand(uint32_t deviceType)
{
    switch (deviceType) {
    case DEVICE_TYPE_RELAY: return CMD_READ_RELAY_STATUS;
    case DEVICE_TYPE_SENSOR: return CMD_READ_SENSOR_STATUS;
    default: return CMD_READ_IDENTITY;
    }
}

// Raises a read unless one is already pending or a write is waiting, so IDLE and WRITTEN become
// READ_PENDING. A failed compare_exchange_weak reloads current, so the loop re-checks the state it
// found, and a write stored meanwhile is never overwritten.
void CDevice::MarkChannelRead(std::atomic<int32_t>& state)
{
    int32_t current = state.load(std::memory_order_acquire);
    while (current != CHANNEL_WRITE_PENDING && current != CHANNEL_READ_PENDING &&
           !state.compare_exchange_weak(current, CHANNEL_READ_PENDING, std::memory_order_acq_rel)) {
    }
}

// The same loop toward IDLE: a pending write survives a read answer for its channel and is still
// sent.
void CDevice::MarkChannelIdle(std::atomic<int32_t>& state)
{
    int32_t current = state.load(std::memory_order_acquire);
    while (current != CHANNEL_WRITE_PENDING && current != CHANNEL_IDLE &&
           !state.compare_exchange_weak(current, CHANNEL_IDLE, std::memory_order_acq_rel)) {
    }
}

// Only relay and sensor cards are handled; a sensor card also reads its first kSensorCardChannels
// channels.
void CDevice::RequestCardRecords(uint32_t deviceType)
{
    switch (deviceType) {
    case DEVICE_TYPE_RELAY:
        Raise(CMD_READ_RELAY_CONFIGURATION);
        Raise(CMD_READ_RELAY_HARDWARE_SETTINGS);
        break;
    case DEVICE_TYPE_SENSOR:
        for (uint8_t c : {CMD_READ_SENSOR_CONFIGURATION, CMD_READ_SENSOR_HARDWARE_SETTINGS, CMD_READ_SENSOR_READINGS,
                          CMD_READ_420_INPUT_CALIBRATION, CMD_READ_420_OUTPUT_CALIBRATION})
            Raise(c);
        for (int i = 0; i < kSensorCardChannels; ++i) {
            MarkChannelRead(m_channelSettingsState[i]);
            MarkChannelRead(m_channelCalibrationState[i]);
        }
        break;
    default: break;
    }
}

void CDevice::OnAcknowledge(uint8_t command)
{
    if (IsChannelCommand(command, CMD_WRITE_CHANNEL_SETTINGS)) {
        // WRITTEN rather than IDLE keeps the channel busy until a change report raises its
        // read-back and that answer arrives. AllChannelsIdle, and with it CChannelWriteEnd, waits
        // for exactly that.
        m_channelSettingsState[command - CMD_WRITE_CHANNEL_SETTINGS].store(CHANNEL_WRITTEN, std::memory_order_release);
        return;
    }
    if (IsChannelCommand(command, CMD_WRITE_CHANNEL_CALIBRATION)) {
        m_channelCalibrationState[command - CMD_WRITE_CHANNEL_CALIBRATION].store(CHANNEL_WRITTEN,
                                                                                 std::memory_order_release);
        return;
    }
    switch (command) {
    case CMD_DEVICE_ACTION: {
        Clear(command);
        // After a device action, the board's records are read again. A main board rereads its
        // records and all channels but not the clock; a card rereads what RequestCardRecords asks
        // for.
        const uint32_t type = DeviceType();
        if (type == DEVICE_TYPE_MAIN) {
            for (uint8_t c : {CMD_READ_MAIN_CONFIGURATION, CMD_READ_MAIN_HARDWARE_SETTINGS, CMD_READ_MAIN_DIAGNOSTICS,
                              CMD_READ_USB_DRIVE_STATUS, CMD_READ_SDCARD_STATUS, CMD_READ_420_INPUT_CALIBRATION,
                              CMD_READ_420_OUTPUT_CALIBRATION})
                Raise(c);
            for (int i = 0; i < kMaxChannels; ++i) {
                MarkChannelRead(m_channelSettingsState[i]);
                MarkChannelRead(m_channelCalibrationState[i]);
            }
        } else {
            RequestCardRecords(type);
        }
        break;
    }
    // These commands have no record to read back; the acknowledge just ends them.
    case CMD_SET_TEST_MODE: case CMD_SET_MCU_PINS: case CMD_SET_LEDS: case CMD_SET_OPERATING_MODE:
    case CMD_MEMORY_TEST: case CMD_ALARM_ACTION: case CMD_REQUEST_CALIBRATION_DEFAULTS:
        Clear(command);
        break;
    // The queued commands go through AnswerRequest, which moves the next queued request in before
    // the flag may clear.
    case CMD_CALIBRATE: AnswerRequest(command); break;
    // The clock just set is read back.
    case CMD_SET_CLOCK: Clear(command); Raise(CMD_READ_CLOCK); break;
    // One acknowledge ends whichever relay form was pending.
    case CMD_SET_RELAYS: Clear(kFlagSystemRelays); Clear(kFlagRelays); break;
    case CMD_WRITE_MAIN_CONFIGURATION: Clear(command); Raise(CMD_READ_MAIN_CONFIGURATION); break;
    case CMD_WRITE_RELAY_CONFIGURATION: Clear(command); Raise(CMD_READ_RELAY_CONFIGURATION); break;
    case CMD_WRITE_SENSOR_CONFIGURATION: Clear(command); Raise(CMD_READ_SENSOR_CONFIGURATION); break;
    case CMD_WRITE_MAIN_HARDWARE_SETTINGS:
    case CMD_MAIN_TEST:
        // Both commands share the follow-up reads of diagnostics, USB drive status and SD card
        // status.
        if (command == CMD_WRITE_MAIN_HARDWARE_SETTINGS) {
            Clear(command);
            Raise(CMD_READ_MAIN_HARDWARE_SETTINGS);
        } else {
            AnswerRequest(command);
        }
        Raise(CMD_READ_MAIN_DIAGNOSTICS);
        Raise(CMD_READ_USB_DRIVE_STATUS);
        Raise(CMD_READ_SDCARD_STATUS);
        break;
    case CMD_WRITE_RELAY_HARDWARE_SETTINGS: Clear(command); Raise(CMD_READ_RELAY_HARDWARE_SETTINGS); break;
    case CMD_WRITE_SENSOR_HARDWARE_SETTINGS:
        Clear(command);
        Raise(CMD_READ_SENSOR_HARDWARE_SETTINGS);
        Raise(CMD_READ_SENSOR_READINGS);
        break;
    case CMD_SENSOR_TEST: AnswerRequest(command); Raise(CMD_READ_SENSOR_READINGS); break;
    case CMD_WRITE_420_INPUT_CALIBRATION: Clear(command); Raise(CMD_READ_420_INPUT_CALIBRATION); break;
    case CMD_WRITE_420_OUTPUT_CALIBRATION: Clear(command); Raise(CMD_READ_420_OUTPUT_CALIBRATION); break;
    case CMD_SET_LEL_CURRENT: Clear(command); Raise(CMD_READ_SENSOR_HARDWARE_SETTINGS); break;
    default: break; // an acknowledged read changes nothing: it stays pending
    }
}

// Any other refused command is handled as if acknowledged: its flag clears or its queue advances,
// and the same follow-up reads are raised. A refused read therefore stays raised, just as after an
// acknowledge.
void CDevice::OnRefused(uint8_t command, uint8_t errorCode)
{
    // Logged before the flag or channel state changes: whoever waits for the answer finds the
    // refusal in the log as soon as it sees the command answered.
    LogMessage(m_log, __FILE__, __LINE__, LOG_ERROR, "%s", RefusalText(command, errorCode).c_str());
    // Only numbers below kFlagCount are counted. The code is stored before the count rises with
    // release order, so a RefusalsOf caller that sees the new count also sees its code.
    if (command < kFlagCount) {
        m_lastErrorCode[command].store(errorCode, std::memory_order_relaxed);
        m_refusalCount[command].fetch_add(1, std::memory_order_release);
    }
    // A refused channel write is read back, so the image shows what the board really holds
    // instead of waiting for a change report that will never come.
    if (IsChannelCommand(command, CMD_WRITE_CHANNEL_SETTINGS))
        m_channelSettingsState[command - CMD_WRITE_CHANNEL_SETTINGS].store(CHANNEL_READ_PENDING,
                                                                           std::memory_order_release);
    else if (IsChannelCommand(command, CMD_WRITE_CHANNEL_CALIBRATION))
        m_channelCalibrationState[command - CMD_WRITE_CHANNEL_CALIBRATION].store(CHANNEL_READ_PENDING,
                                                                                 std::memory_order_release);
    else
        OnAcknowledge(command);
}

// A payload shorter than the record is refused and the image left untouched; extra bytes are
// ignored. copy receives the stored record under the same lock, so the decoder can use it without
// holding the lock.
template <class T> bool CDevice::Store(T DeviceImage::*member, std::span<const uint8_t> payload, T* copy)
{
    if (payload.size() < sizeof(T))
        return false;
    std::lock_guard lock(m_imageMutex);
    std::memcpy(&(m_image.*member), payload.data(), sizeof(T));
    if (copy)
        *copy = m_image.*member;
    return true;
}

// Returns the command the response completed, including a refused one. It returns 0 when the
// payload is too short for its record or the type is unknown.
uint8_t CDevice::DecodeResponse(uint8_t type, std::span<const uint8_t> payload)
{
    if (IsChannelCommand(type, RSP_CHANNEL_SETTINGS)) {
        const int i = type - RSP_CHANNEL_SETTINGS;
        if (payload.size() < sizeof(CHANNEL_SETTINGS))
            return 0;
        {
            std::lock_guard lock(m_imageMutex);
            std::memcpy(&m_image.channelSettings[i], payload.data(), sizeof(CHANNEL_SETTINGS));
        }
        // A write stored meanwhile for this channel is kept, as MarkChannelIdle leaves
        // WRITE_PENDING alone.
        MarkChannelIdle(m_channelSettingsState[i]);
        return static_cast<uint8_t>(CMD_READ_CHANNEL_SETTINGS + i);
    }
    if (IsChannelCommand(type, RSP_CHANNEL_CALIBRATION)) {
        const int i = type - RSP_CHANNEL_CALIBRATION;
        if (payload.size() < sizeof(CHANNEL_CALIBRATION))
            return 0;
        {
            std::lock_guard lock(m_imageMutex);
            std::memcpy(&m_image.channelCalibration[i], payload.data(), sizeof(CHANNEL_CALIBRATION));
        }
        MarkChannelIdle(m_channelCalibrationState[i]);
        return static_cast<uint8_t>(CMD_READ_CHANNEL_CALIBRATION + i);
    }

    // For plain read records: store, then clear the read's flag. A short payload leaves the flag
    // raised, so the read is asked for again.
    auto storeRead = [&](auto member, uint8_t command) -> uint8_t {
        if (!Store(member, payload))
            return 0;
        Clear(command);
        return command;
    };

    switch (type) {
    case RSP_IDENTITY: return DecodeIdentity(payload);
    case RSP_MAIN_STATUS: return DecodeMainStatus(payload);
    case RSP_RELAY_STATUS: return DecodeRelayStatus(payload);
    case RSP_SENSOR_STATUS: return DecodeSensorStatus(payload);
    case RSP_CLOCK: {
        DEVICE_CLOCK clock;
        if (!Store(&DeviceImage::clock, payload, &clock))
            return 0;
        // The zone is applied from the local copy, after the lock is released.
        m_timeZone.Apply(clock);
        Clear(CMD_READ_CLOCK);
        return CMD_READ_CLOCK;
    }
    case RSP_MAIN_CONFIGURATION: return storeRead(&DeviceImage::mainConfiguration, CMD_READ_MAIN_CONFIGURATION);
    case RSP_RELAY_CONFIGURATION: return storeRead(&DeviceImage::relayConfiguration, CMD_READ_RELAY_CONFIGURATION);
    case RSP_SENSOR_CONFIGURATION: return storeRead(&DeviceImage::sensorConfiguration, CMD_READ_SENSOR_CONFIGURATION);
    case RSP_MAIN_HARDWARE_SETTINGS:
        return storeRead(&DeviceImage::mainHardwareSettings, CMD_READ_MAIN_HARDWARE_SETTINGS);
    case RSP_RELAY_HARDWARE_SETTINGS:
        return storeRead(&DeviceImage::relayHardwareSettings, CMD_READ_RELAY_HARDWARE_SETTINGS);
    case RSP_SENSOR_HARDWARE_SETTINGS:
        return storeRead(&DeviceImage::sensorHardwareSettings, CMD_READ_SENSOR_HARDWARE_SETTINGS);
    case RSP_MAIN_DIAGNOSTICS: return storeRead(&DeviceImage::mainDiagnostics, CMD_READ_MAIN_DIAGNOSTICS);
    case RSP_SENSOR_READINGS: return storeRead(&DeviceImage::sensorReadings, CMD_READ_SENSOR_READINGS);
    case RSP_USB_DRIVE_STATUS: return storeRead(&DeviceImage::usbDriveStatus, CMD_READ_USB_DRIVE_STATUS);
    case RSP_SDCARD_STATUS: return storeRead(&DeviceImage::sdcardStatus, CMD_READ_SDCARD_STATUS);
    case RSP_MEMORY_TEST_RESULT: return storeRead(&DeviceImage::memoryTestResult, CMD_READ_MEMORY_TEST_RESULT);
    case RSP_LEL_CURRENT_STATUS: return storeRead(&DeviceImage::lelCurrentStatus, CMD_READ_LEL_CURRENT_STATUS);
    case RSP_CALIBRATION_DEFAULTS:
        return storeRead(&DeviceImage::calibrationDefaults, CMD_READ_CALIBRATION_DEFAULTS);
    case RSP_420_INPUT_CALIBRATION:
    case RSP_420_OUTPUT_CALIBRATION: {
        // 128 bytes from a main board, 16 from a card: copied by the size the board type gives.
        const uint16_t size = Calibration420Size(DeviceType());
        if (payload.size() < size)
            return 0;
        const bool input = type == RSP_420_INPUT_CALIBRATION;
        {
            std::lock_guard lock(m_imageMutex);
            CALIBRATION_420& target = input ? m_image.input420Calibration : m_image.output420Calibration;
            // A card's shorter record fills only the front of the target; the rest keeps its
            // earlier bytes.
            std::memcpy(&target, payload.data(), size);
        }
        const uint8_t command = input ? CMD_READ_420_INPUT_CALIBRATION : CMD_READ_420_OUTPUT_CALIBRATION;
        Clear(command);
        return command;
    }
    case RSP_ACK:
        if (payload.empty())
            return 0;
        // An ACK's byte 0 is the command it acknowledges.
        OnAcknowledge(payload[0]);
        return payload[0];
    case RSP_ERROR:
        if (payload.size() < 2)
            return 0;
        // Byte 0 is the refused command and byte 1 the error code.
        OnRefused(payload[0], payload[1]);
        return payload[0];
    default: return 0;
    }
}

// The identity read is cleared before the type is checked. An unknown board type therefore leaves
// it cleared, with m_identified unset and no notification.
uint8_t CDevice::DecodeIdentity(std::span<const uint8_t> payload)
{
    DEVICE_IDENTITY identity;
    if (!Store(&DeviceImage::identity, payload, &identity))
        return 0;
    Clear(CMD_READ_IDENTITY);
    // A set bit 0 in the identity flags means the board's clock is set.
    const bool clockNotSet = (identity.m_identityFlags & 1) == 0;
    switch (identity.m_deviceType) {
    case DEVICE_TYPE_RELAY:
    case DEVICE_TYPE_SENSOR:
        // Cards count as having service access from the start; the main board reports it in its
        // status.
        m_serviceAccess.store(1, std::memory_order_release);
        Raise(CMD_READ_CLOCK);
        RequestCardRecords(identity.m_deviceType);
        break;
    case DEVICE_TYPE_MAIN: RequestAllMainRecords(); break;
    default: return 0;
    }
    // Skipped while a set-clock write is already waiting. A main board only posts a notification
    // to the frame, while a card has the PC's time written at once.
    if (clockNotSet && !Flag(CMD_SET_CLOCK)) {
        if (identity.m_deviceType == DEVICE_TYPE_MAIN)
            Notify(DEVICE_NOTIFY_CLOCK_NOT_SET);
        else
            SetClockNow();
    }
    // Set before the notification is posted, so its handler finds the board identified.
    m_identified.store(1, std::memory_order_release);
    Notify(DEVICE_NOTIFY_IDENTITY);
    return CMD_READ_IDENTITY;
}

uint8_t CDevice::DecodeMainStatus(std::span<const uint8_t> payload)
{
    MAIN_STATUS status;
    if (!Store(&DeviceImage::mainStatus, payload, &status))
        return 0;
    if (status.m_statusFlags & STATUS_FLAG_RESTARTED) {
        // Reset drops every request and raises the identity read; nothing else in this status is
        // acted on.
        Reset();
        return CMD_READ_MAIN_STATUS;
    }
    Notify(DEVICE_NOTIFY_STATUS);
    const int32_t access = (status.m_statusFlags & STATUS_FLAG_SERVICE_ACCESS) ? 1 : 0;
    // A change of service access in either direction rereads every main record and channel.
    if (access != m_serviceAccess.load(std::memory_order_acquire)) {
        m_serviceAccess.store(access, std::memory_order_release);
        RequestAllMainRecords();
    }
    const uint16_t changed = status.m_changedFlags;
    if (changed & MAIN_CHANGED_CLOCK) Raise(CMD_READ_CLOCK);
    if (changed & MAIN_CHANGED_CONFIGURATION) Raise(CMD_READ_MAIN_CONFIGURATION);
    if (changed & MAIN_CHANGED_HARDWARE_SETTINGS) Raise(CMD_READ_MAIN_HARDWARE_SETTINGS);
    if (changed & MAIN_CHANGED_INPUT_420) Raise(CMD_READ_420_INPUT_CALIBRATION);
    if (changed & MAIN_CHANGED_OUTPUT_420) Raise(CMD_READ_420_OUTPUT_CALIBRATION);
    if (changed & MAIN_CHANGED_CALIBRATION_DEFAULTS) Raise(CMD_READ_CALIBRATION_DEFAULTS);
    // Bit i of each mask stands for channel i: an m_channelSettingsChanged of 0x5 rereads the
    // settings of channels 0 and 2 ("1A" and "1C").
    for (int i = 0; i < kMaxChannels; ++i) {
        if (status.m_channelSettingsChanged & (1u << i))
            MarkChannelRead(m_channelSettingsState[i]);
        if (status.m_channelCalibrationChanged & (1u << i))
            MarkChannelRead(m_channelCalibrationState[i]);
    }
    return CMD_READ_MAIN_STATUS;
}

// The relay and sensor status decoders call this. Once a card reports initialization finished, it
// is switched to running unless an operating-mode write is already waiting.
void CDevice::ApplyOperatingModeRule(const STATUS_HEADER& header)
{
    if (header.m_runState == RUN_STATE_INITIALIZE && header.m_initializeState == INITIALIZE_STATE_FINISHED &&
        !Flag(CMD_SET_OPERATING_MODE))
        SendOperatingMode(RunningOperatingMode());
}

uint8_t CDevice::DecodeRelayStatus(std::span<const uint8_t> payload)
{
    RELAY_STATUS status;
    if (!Store(&DeviceImage::relayStatus, payload, &status))
        return 0;
    if (status.m_statusFlags & STATUS_FLAG_RESTARTED) {
        // Reset raises the identity read, so a restart flag seen again before the identity answer
        // does not reset a second time.
        if (!Flag(CMD_READ_IDENTITY))
            Reset();
        return CMD_READ_RELAY_STATUS;
    }
    Notify(DEVICE_NOTIFY_STATUS);
    // Bit 0 asks for the configuration, bit 1 for the hardware settings.
    if (status.m_changedFlags & 0x01) Raise(CMD_READ_RELAY_CONFIGURATION);
    if (status.m_changedFlags & 0x02) Raise(CMD_READ_RELAY_HARDWARE_SETTINGS);
    // A relay card without a set clock gets the PC's time.
    if (status.m_statusFlags & STATUS_FLAG_CLOCK_NOT_SET)
        SetClockNow();
    ApplyOperatingModeRule(status.m_header);
    return CMD_READ_RELAY_STATUS;
}

uint8_t CDevice::DecodeSensorStatus(std::span<const uint8_t> payload)
{
    SENSOR_STATUS status;
    if (!Store(&DeviceImage::sensorStatus, payload, &status))
        return 0;
    if (status.m_statusFlags & STATUS_FLAG_RESTARTED) {
        Reset();
        return CMD_READ_SENSOR_STATUS;
    }
    if (status.m_statusFlags & STATUS_FLAG_CLOCK_NOT_SET)
        SetClockNow();
    Notify(DEVICE_NOTIFY_STATUS);
    const uint32_t changed = status.m_changedFlags;
    if (changed & SENSOR_CHANGED_CONFIGURATION) Raise(CMD_READ_SENSOR_CONFIGURATION);
    if (changed & SENSOR_CHANGED_HARDWARE_SETTINGS) Raise(CMD_READ_SENSOR_HARDWARE_SETTINGS);
    if (changed & SENSOR_CHANGED_INPUT_420) Raise(CMD_READ_420_INPUT_CALIBRATION);
    if (changed & SENSOR_CHANGED_OUTPUT_420) Raise(CMD_READ_420_OUTPUT_CALIBRATION);
    if (changed & SENSOR_CHANGED_CALIBRATION_DEFAULTS) Raise(CMD_READ_CALIBRATION_DEFAULTS);
    // Bit kSensorChangedSettingsShift + i and bit kSensorChangedCalibrationShift + i stand for
    // channel i of the card.
    for (int i = 0; i < kSensorCardChannels; ++i) {
        // A channel the user is writing keeps its write; it is read back after the acknowledge.
        if (changed & (1u << (kSensorChangedSettingsShift + i)))
            MarkChannelRead(m_channelSettingsState[i]);
        if (changed & (1u << (kSensorChangedCalibrationShift + i)))
            MarkChannelRead(m_channelCalibrationState[i]);
    }
    // The readings are read after every sensor status, whether anything changed or not.
    Raise(CMD_READ_SENSOR_READINGS);
    ApplyOperatingModeRule(status.m_header);
    return CMD_READ_SENSOR_STATUS;
}

// ---------------------------------------------------------------- requests

void CDevice::Reset()
{
    {
        // Requests for a board that is gone are not sent to the next one.
        std::lock_guard lock(m_imageMutex);
        for (auto& q : m_queued)
            q.clear();
    }
    // The image itself is kept; only requests, queues and states are dropped.
    for (auto& f : m_flags)
        f.store(0, std::memory_order_release);
    for (auto& s : m_channelSettingsState)
        s.store(CHANNEL_IDLE, std::memory_order_release);
    for (auto& s : m_channelCalibrationState)
        s.store(CHANNEL_IDLE, std::memory_order_release);
    m_identified.store(0, std::memory_order_release);
    m_serviceAccess.store(0, std::memory_order_release);
    Raise(CMD_READ_IDENTITY);
}

// Reads every main board record and all channels; a channel with a pending write keeps it.
void CDevice::RequestAllMainRecords()
{
    for (uint8_t c : {CMD_READ_CLOCK, CMD_READ_MAIN_CONFIGURATION, CMD_READ_MAIN_HARDWARE_SETTINGS,
                      CMD_READ_MAIN_DIAGNOSTICS, CMD_READ_USB_DRIVE_STATUS, CMD_READ_SDCARD_STATUS,
                      CMD_READ_420_INPUT_CALIBRATION, CMD_READ_420_OUTPUT_CALIBRATION})
        Raise(c);
    for (int i = 0; i < kMaxChannels; ++i) {
        MarkChannelRead(m_channelSettingsState[i]);
        MarkChannelRead(m_channelCalibrationState[i]);
    }
}

// Only read numbers take effect. A write number, or a number at or above kFlagCount outside the
// channel ranges, is ignored.
void CDevice::RequestRead(uint8_t command)
{
    if (IsChannelCommand(command, CMD_READ_CHANNEL_SETTINGS))
        MarkChannelRead(m_channelSettingsState[command - CMD_READ_CHANNEL_SETTINGS]);
    else if (IsChannelCommand(command, CMD_READ_CHANNEL_CALIBRATION))
        MarkChannelRead(m_channelCalibrationState[command - CMD_READ_CHANNEL_CALIBRATION]);
    else if (command < kFlagCount && IsReadFlag(command))
        Raise(command);
}

// The caller has checked that size fits the slot's buffer.
void CDevice::CopyOutgoing(int slot, const uint8_t* bytes, uint16_t size)
{
    std::lock_guard lock(m_imageMutex);
    std::memcpy(m_outgoing[slot].data(), bytes, size);
    m_outgoingSize[slot] = size;
}

// These three keep their requests in order. Every other write overwrites a copy not yet sent, so
// only the latest one goes out.
bool CDevice::IsQueuedCommand(int slot)
{
    return slot == CMD_MAIN_TEST || slot == CMD_SENSOR_TEST || slot == CMD_CALIBRATE;
}

void CDevice::QueueRequest(int slot, std::span<const uint8_t> record)
{
    // Checked and raised under the image lock, which the answer's OnAcknowledge takes too: a
    // request is either queued behind an unanswered one or becomes the outgoing copy, never lost
    // between the two.
    std::lock_guard lock(m_imageMutex);
    if (Flag(slot)) {
        m_queued[slot].emplace_back(record.begin(), record.end());
        return;
    }
    std::memcpy(m_outgoing[slot].data(), record.data(), record.size());
    m_outgoingSize[slot] = static_cast<uint16_t>(record.size());
    Raise(slot);
}

// For two CMD_MAIN_TEST writes in a row, the first becomes the outgoing copy and the second is
// queued. The first acknowledge moves the second into the copy and keeps the flag; the second
// finds the queue empty and clears it.
void CDevice::AnswerRequest(int slot)
{
    std::lock_guard lock(m_imageMutex);
    if (m_queued[slot].empty()) {
        Clear(slot);
        return;
    }
    const std::vector<uint8_t>& next = m_queued[slot].front();
    std::memcpy(m_outgoing[slot].data(), next.data(), next.size());
    m_outgoingSize[slot] = static_cast<uint16_t>(next.size());
    m_queued[slot].pop_front();
}

// Returns false for read commands, numbers at or above kFlagCount, and records of the wrong size.
// CMD_SET_RELAYS is routed by size alone: sizeof(SYSTEM_RELAYS_COMMAND) goes to the system relay
// slot, sizeof(RELAYS_COMMAND) to the relay card slot, and any other size is refused.
bool CDevice::Write(uint8_t command, std::span<const uint8_t> record)
{
    if (command >= kFlagCount || IsReadFlag(command))
        return false;
    int slot = command;
    if (command == CMD_SET_RELAYS) {
        if (record.size() == sizeof(SYSTEM_RELAYS_COMMAND))
            slot = kFlagSystemRelays;
        else if (record.size() == sizeof(RELAYS_COMMAND))
            slot = kFlagRelays;
        else
            return false;
    } else {
        // The expected size follows the identified board type, so a 4-20 mA calibration record
        // must match that board's form.
        const auto expected = CommandPayloadSize(command, DeviceType());
        if (!expected || *expected != record.size() || record.size() > m_outgoing[slot].size())
            return false;
    }
    if (IsQueuedCommand(slot)) {
        QueueRequest(slot, record);
        return true;
    }
    CopyOutgoing(slot, record.data(), static_cast<uint16_t>(record.size()));
    Raise(slot);
    return true;
}

void CDevice::WriteChannelSettings(int channel, const CHANNEL_SETTINGS& record)
{
    // A channel outside 0..kMaxChannels-1 is dropped silently.
    if (channel < 0 || channel >= kMaxChannels)
        return;
    {
        std::lock_guard lock(m_imageMutex);
        m_outgoingChannelSettings[channel] = record;
    }
    // The record is in place before the state says pending, so GetNextCommand never picks up the
    // previous one.
    m_channelSettingsState[channel].store(CHANNEL_WRITE_PENDING, std::memory_order_release);
}

void CDevice::WriteChannelCalibration(int channel, const CHANNEL_CALIBRATION& record)
{
    if (channel < 0 || channel >= kMaxChannels)
        return;
    {
        std::lock_guard lock(m_imageMutex);
        m_outgoingChannelCalibration[channel] = record;
    }
    m_channelCalibrationState[channel].store(CHANNEL_WRITE_PENDING, std::memory_order_release);
}

void CDevice::SetClockNow()
{
    // Writes the PC's time, in whole seconds, as a time-only clock record.
    Write(CMD_SET_CLOCK, ClockSetTimeRecord(PcClockNow()));
}

void CDevice::Notify(int64_t code)
{
    // Without a sink the notification is dropped.
    if (INotifySink* sink = m_mainFrame.load(std::memory_order_acquire))
        sink->Post(Notification{WM_DEVICE_NOTIFY, code, 0, {}});
}

// ---------------------------------------------------------------- state

bool CDevice::IsPending(uint8_t command) const
{
    // A channel write number asks for a pending write and a channel read number for a pending
    // read; WRITTEN counts as neither.
    if (IsChannelCommand(command, CMD_WRITE_CHANNEL_SETTINGS))
        return ChannelSettingsState(command - CMD_WRITE_CHANNEL_SETTINGS) == CHANNEL_WRITE_PENDING;
    if (IsChannelCommand(command, CMD_WRITE_CHANNEL_CALIBRATION))
        return ChannelCalibrationState(command - CMD_WRITE_CHANNEL_CALIBRATION) == CHANNEL_WRITE_PENDING;
    if (IsChannelCommand(command, CMD_READ_CHANNEL_SETTINGS))
        return ChannelSettingsState(command - CMD_READ_CHANNEL_SETTINGS) == CHANNEL_READ_PENDING;
    if (IsChannelCommand(command, CMD_READ_CHANNEL_CALIBRATION))
        return ChannelCalibrationState(command - CMD_READ_CHANNEL_CALIBRATION) == CHANNEL_READ_PENDING;
    // Either relay form counts.
    if (command == CMD_SET_RELAYS)
        return Flag(kFlagSystemRelays) || Flag(kFlagRelays);
    return command < kFlagCount && Flag(command);
}

bool CDevice::AnyWritePending() const
{
    // Only flag slots are counted; pending channel writes are not.
    for (int slot = 0; slot < kFlagCount; ++slot)
        if (!IsReadFlag(slot) && Flag(slot))
            return true;
    return false;
}

CDevice::Refusals CDevice::RefusalsOf(uint8_t command) const
{
    // Numbers at or above kFlagCount give a default Refusals.
    if (command >= kFlagCount)
        return {};
    Refusals r;
    r.count = m_refusalCount[command].load(std::memory_order_acquire);
    r.lastErrorCode = m_lastErrorCode[command].load(std::memory_order_relaxed);
    return r;
}

int32_t CDevice::ChannelSettingsState(int channel) const
{
    // A channel out of range reads as idle.
    return channel >= 0 && channel < kMaxChannels ? m_channelSettingsState[channel].load(std::memory_order_acquire)
                                                  : CHANNEL_IDLE;
}

int32_t CDevice::ChannelCalibrationState(int channel) const
{
    return channel >= 0 && channel < kMaxChannels
               ? m_channelCalibrationState[channel].load(std::memory_order_acquire)
               : CHANNEL_IDLE;
}

bool CDevice::AllChannelsIdle() const
{
    // WRITTEN and READ_PENDING both count as busy.
    for (int i = 0; i < kMaxChannels; ++i)
        if (ChannelSettingsState(i) != CHANNEL_IDLE || ChannelCalibrationState(i) != CHANNEL_IDLE)
            return false;
    return true;
}

uint32_t CDevice::DeviceType() const
{
    std::lock_guard lock(m_imageMutex);
    // Reset leaves the image alone, so this is the type of the last stored identity.
    return m_image.identity.m_deviceType;
}

uint8_t CDevice::GetRunState() const
{
    std::lock_guard lock(m_imageMutex);
    switch (m_image.identity.m_deviceType) {
    case DEVICE_TYPE_RELAY: return m_image.relayStatus.m_header.m_runState;
    case DEVICE_TYPE_SENSOR: return m_image.sensorStatus.m_header.m_runState;
    case DEVICE_TYPE_MAIN: return m_image.mainStatus.m_header.m_runState;
    // An unidentified board type reports running.
    default: return RUN_STATE_RUNNING;
    }
}

uint8_t CDevice::GetTestState() const
{
    std::lock_guard lock(m_imageMutex);
    switch (m_image.identity.m_deviceType) {
    case DEVICE_TYPE_RELAY: return m_image.relayStatus.m_header.m_testState;
    case DEVICE_TYPE_SENSOR: return m_image.sensorStatus.m_header.m_testState;
    case DEVICE_TYPE_MAIN: return m_image.mainStatus.m_header.m_testState;
    default: return 0;
    }
}

CHANNEL_SETTINGS CDevice::ReadChannelSettings(int channel) const
{
    std::lock_guard lock(m_imageMutex);
    // at() throws for a channel outside the array; the lock_guard releases the lock as the
    // exception leaves.
    return m_image.channelSettings.at(channel);
}

CHANNEL_CALIBRATION CDevice::ReadChannelCalibration(int channel) const
{
    std::lock_guard lock(m_imageMutex);
    return m_image.channelCalibration.at(channel);
}

DeviceImage CDevice::ReadImage() const
{
    std::lock_guard lock(m_imageMutex);
    // The whole image is copied under one lock, so its records are never mixed from different
    // updates.
    return m_image;
}

std::vector<uint8_t> CDevice::OutgoingRecord(uint8_t command) const
{
    if (command >= kFlagCount)
        return {};
    std::lock_guard lock(m_imageMutex);
    // The bytes last stored for that slot, up to its stored size.
    return {m_outgoing[command].begin(), m_outgoing[command].begin() + m_outgoingSize[command]};
}
