/*
 * CBoardModel plays one simulated board's side of the command protocol. Construction loads the
 * factory content and registers one handler per command, with the payload size it expects; Handle
 * looks the command up, rejects unknown commands or wrong lengths, and calls the handler. Records
 * registered with Keep hold current and factory bytes and set or clear a changed bit in one of
 * three words, which the status records report. Timed events (restarts, the main board's
 * initialization, pending test modes, calibration defaults, adjustments and test-mode drops) take
 * effect only inside Advance, which returns the next due time. Status records are built on demand
 * from `now`, with readings derived from the time since construction, so the same times give the
 * same bytes.
 */
#include "sim/BoardModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "protocol/RecordBytes.h"

namespace {

// Handlers that pass U32(p) rely on Handle having checked the payload against the registered size.
uint32_t U32(std::span<const uint8_t> p) { return RecordFrom<uint32_t>(p); }

// A fixed scramble of (channel, step): readings move the same way every run.
uint32_t Scramble(uint32_t a, uint32_t b)
{
    // Mixes a channel or source number with a time step by multiplying, xoring and shifting. Equal
    // inputs always give the same output; callers take it modulo a small count.
    uint32_t x = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    return x;
}

// Same numbers as the live states in BoardContent: 0 not used, 2 online, 4 fail, 10 offline.
constexpr uint8_t kLiveNotUsed = 0;
constexpr uint8_t kLiveOnline = 2;
constexpr uint8_t kLiveFail = 4;
constexpr uint8_t kLiveOffline = 10;

} // namespace

// An acknowledgement carries the acknowledged command byte; an error carries the command byte
// followed by the error code.
BoardAnswer AckAnswer(uint8_t command) { return {RSP_ACK, {command}}; }
BoardAnswer ErrorAnswer(uint8_t command, uint8_t code) { return {RSP_ERROR, {command, code}}; }

// m_heldReadings gets one empty slot per channel, and m_calibration is sized from m_channels, so
// m_channels must be filled before both.
CBoardModel::CBoardModel(BoardKind kind, TimePoint now, bool clockSet, int64_t wallClockMs)
    : m_kind(kind), m_start(now), m_channels(FactoryChannels(kind)), m_heldReadings(m_channels.size()),
      m_identity(FactoryIdentity(kind)), m_calibration(static_cast<int>(m_channels.size()))
{
    // Must run before ClockMs on the next line, which reads the clock base it sets.
    SetClockSet(clockSet, now, wallClockMs);
    m_identity.m_bootTime = static_cast<uint64_t>(ClockMs(now));
    // With a set clock, the previous shutdown is placed three hours before boot; without one, both
    // ClockMs and the shutdown time show no real time.
    m_identity.m_shutdownTime = clockSet ? m_identity.m_bootTime - 3 * 3600 * 1000ULL : 0;
    m_operatingMode = RunningOperatingMode();
    // Only the main board gets an initialization deadline; Advance moves it from initialize to
    // running when that deadline passes.
    if (kind == BoardKind::Main)
        m_initializedAt = now + kMainInitializeTime;
    if (kind == BoardKind::Main)
        m_selfTests.SetCardSlotTypes(MainCardSlots());
    RegisterCommands();
}

// ---- the command table ----

void CBoardModel::On(uint8_t command, Handler handle)
{
    // The payload size comes from the protocol table for this board's device type, 0 when it lists
    // none. Registering a command again replaces its earlier entry.
    m_commands[command] = CommandEntry{CommandPayloadSize(command, DeviceType()).value_or(0), std::move(handle)};
}

// Registers a read command returning the record's bytes and, unless writeCommand is 0, a write
// command storing the payload. value and factory start as the same bytes.
void CBoardModel::Keep(uint8_t readCommand, uint8_t responseType, uint8_t writeCommand,
                       std::span<const uint8_t> factory, RecordGroup group, ChangedWord word, uint32_t changedBit)
{
    m_stored[readCommand] = Stored{responseType, group, word, changedBit, {factory.begin(), factory.end()},
                                   {factory.begin(), factory.end()}};
    On(readCommand, [this, readCommand](auto, auto) {
        Stored& s = m_stored.at(readCommand);
        // Reading clears the record's changed bit, so a status read afterwards no longer lists it.
        SetChanged(s, false); // the PC has it now
        return BoardAnswer{s.responseType, s.value};
    });
    if (writeCommand == 0)
        return;
    On(writeCommand, [this, readCommand, writeCommand](std::span<const uint8_t> payload, auto) {
        Stored& s = m_stored.at(readCommand);
        // The payload length was checked in Handle against the write command's registered size, so
        // the stored record takes that length.
        s.value.assign(payload.begin(), payload.end());
        // Records kept in the flags word always report a write as a change; channel records do so
        // only while m_confirmChannelWrites is set.
        if (s.word == ChangedWord::Flags || m_confirmChannelWrites)
            SetChanged(s, true);
        return AckAnswer(writeCommand);
    });
}

// Commands every board answers come first, then the kind's own set. A kind-specific On for the
// same command would replace the common one.
void CBoardModel::RegisterCommands()
{
    On(CMD_READ_IDENTITY, [this](auto, TimePoint now) { return ReadIdentity(now); });
    On(CMD_DEVICE_ACTION, [this](auto p, TimePoint now) { return DeviceAction(CMD_DEVICE_ACTION, U32(p), now); });
    On(CMD_SET_TEST_MODE, [this](auto p, TimePoint now) { return SetTestMode(U32(p), now); });
    On(CMD_READ_CLOCK, [this](auto, TimePoint now) { return ReadClock(now); });
    On(CMD_SET_CLOCK, [this](auto p, TimePoint now) { return SetClock(p, now); });
    On(CMD_SET_MCU_PINS, [this](auto p, auto) { return SetMcuPins(p); });
    On(CMD_SET_LEDS, [this](auto p, auto) { return KeepTestOutputs(CMD_SET_LEDS, p); });
    On(CMD_SET_OPERATING_MODE, [this](auto p, auto) { return SetOperatingMode(p); });
    On(CMD_MEMORY_TEST, [this](auto p, TimePoint now) { return MemoryTest(p, now); });
    On(CMD_READ_MEMORY_TEST_RESULT, [this](auto, TimePoint now) {
        return BoardAnswer{RSP_MEMORY_TEST_RESULT, m_selfTests.MemoryTestResult(now)};
    });
    On(CMD_ALARM_ACTION, [this](auto p, auto) { return AlarmAction(U32(p)); });
    switch (m_kind) {
    case BoardKind::Main: RegisterMainCommands(); break;
    case BoardKind::Relay: RegisterRelayCommands(); break;
    case BoardKind::Sensor: RegisterSensorCommands(); break;
    }
}

void CBoardModel::RegisterMainCommands()
{
    On(CMD_READ_MAIN_STATUS, [this](auto, TimePoint now) { return BoardAnswer{RSP_MAIN_STATUS, StatusRecord(now)}; });
    Keep(CMD_READ_MAIN_CONFIGURATION, RSP_MAIN_CONFIGURATION, CMD_WRITE_MAIN_CONFIGURATION, FactoryMainConfiguration(),
         RecordGroup::Configuration, MAIN_CHANGED_CONFIGURATION);
    Keep(CMD_READ_MAIN_HARDWARE_SETTINGS, RSP_MAIN_HARDWARE_SETTINGS, CMD_WRITE_MAIN_HARDWARE_SETTINGS,
         FactoryMainHardwareSettings(), RecordGroup::HardwareSettings, MAIN_CHANGED_HARDWARE_SETTINGS);
    Keep(CMD_READ_420_INPUT_CALIBRATION, RSP_420_INPUT_CALIBRATION, CMD_WRITE_420_INPUT_CALIBRATION,
         Factory420Calibration(kMaxChannels, false), RecordGroup::Calibration420, MAIN_CHANGED_INPUT_420);
    Keep(CMD_READ_420_OUTPUT_CALIBRATION, RSP_420_OUTPUT_CALIBRATION, CMD_WRITE_420_OUTPUT_CALIBRATION,
         Factory420Calibration(kMaxChannels, true), RecordGroup::Calibration420, MAIN_CHANGED_OUTPUT_420);
    On(CMD_SET_RELAYS, [this](auto p, auto) { return KeepTestOutputs(CMD_SET_RELAYS, p); });
    On(CMD_READ_MAIN_DIAGNOSTICS, [this](auto, TimePoint now) { return MainDiagnostics(now); });
    On(CMD_MAIN_TEST, [this](auto p, TimePoint now) { return MainTest(p, now); });
    On(CMD_READ_USB_DRIVE_STATUS, [this](auto, TimePoint now) { return BoardAnswer{RSP_USB_DRIVE_STATUS, m_selfTests.UsbDriveStatus(now)}; });
    On(CMD_READ_SDCARD_STATUS, [this](auto, TimePoint now) { return BoardAnswer{RSP_SDCARD_STATUS, m_selfTests.SdcardStatus(now)}; });
    On(CMD_CALIBRATE, [this](auto p, TimePoint now) { return Calibrate(p, now); });
    RegisterChannelCommands();
}

void CBoardModel::RegisterRelayCommands()
{
    On(CMD_READ_RELAY_STATUS, [this](auto, TimePoint now) { return BoardAnswer{RSP_RELAY_STATUS, StatusRecord(now)}; });
    Keep(CMD_READ_RELAY_CONFIGURATION, RSP_RELAY_CONFIGURATION, CMD_WRITE_RELAY_CONFIGURATION,
         FactoryRelayConfiguration(), RecordGroup::Configuration, 1u << 0);
    Keep(CMD_READ_RELAY_HARDWARE_SETTINGS, RSP_RELAY_HARDWARE_SETTINGS, CMD_WRITE_RELAY_HARDWARE_SETTINGS,
         FactoryRelayHardwareSettings(), RecordGroup::HardwareSettings, 1u << 1);
    On(CMD_SET_RELAYS, [this](auto p, auto) { return KeepTestOutputs(CMD_SET_RELAYS, p); });
}

void CBoardModel::RegisterSensorCommands()
{
    On(CMD_READ_SENSOR_STATUS, [this](auto, TimePoint now) { return BoardAnswer{RSP_SENSOR_STATUS, StatusRecord(now)}; });
    Keep(CMD_READ_SENSOR_CONFIGURATION, RSP_SENSOR_CONFIGURATION, CMD_WRITE_SENSOR_CONFIGURATION,
         FactorySensorConfiguration(), RecordGroup::Configuration, SENSOR_CHANGED_CONFIGURATION);
    Keep(CMD_READ_SENSOR_HARDWARE_SETTINGS, RSP_SENSOR_HARDWARE_SETTINGS, CMD_WRITE_SENSOR_HARDWARE_SETTINGS,
         FactorySensorHardwareSettings(), RecordGroup::HardwareSettings, SENSOR_CHANGED_HARDWARE_SETTINGS);
    // A sensor card keeps only the first Calibration420Size bytes of each 4-20 mA table, so the
    // stored record holds its own channels' entries and Points420 returns 0 past them.
    const uint16_t size420 = Calibration420Size(DEVICE_TYPE_SENSOR);
    const CALIBRATION_420 in = Factory420Calibration(kSensorCardChannels, false);
    const CALIBRATION_420 out = Factory420Calibration(kSensorCardChannels, true);
    Keep(CMD_READ_420_INPUT_CALIBRATION, RSP_420_INPUT_CALIBRATION, CMD_WRITE_420_INPUT_CALIBRATION,
         std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&in), size420), RecordGroup::Calibration420,
         ChangedWord::Flags, SENSOR_CHANGED_INPUT_420);
    Keep(CMD_READ_420_OUTPUT_CALIBRATION, RSP_420_OUTPUT_CALIBRATION, CMD_WRITE_420_OUTPUT_CALIBRATION,
         std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&out), size420), RecordGroup::Calibration420,
         ChangedWord::Flags, SENSOR_CHANGED_OUTPUT_420);
    On(CMD_READ_SENSOR_READINGS, [this](auto, auto) { return SensorReadings(); });
    On(CMD_SENSOR_TEST, [this](auto p, auto) { return SensorTest(p); });
    On(CMD_READ_LEL_CURRENT_STATUS, [this](auto, TimePoint now) { return LelCurrentStatus(now); });
    On(CMD_SET_LEL_CURRENT, [this](auto p, auto) { return SetLelCurrent(p); });
    On(CMD_CALIBRATE, [this](auto p, TimePoint now) { return Calibrate(p, now); });
    RegisterChannelCommands();
}

// Channel i's read, response and write codes are the base codes plus i. Its changed bit is 1 << i
// in the settings or calibration word; for channel 3 that is 0x8.
void CBoardModel::RegisterChannelCommands()
{
    for (int i = 0; i < ChannelCount(); ++i) {
        const auto ch = static_cast<uint8_t>(i);
        const std::vector<uint8_t> settings = RecordBytes(m_channels[i].settings);
        const std::vector<uint8_t> calibration = RecordBytes(m_channels[i].calibration);
        Keep(CMD_READ_CHANNEL_SETTINGS + ch, RSP_CHANNEL_SETTINGS + ch, CMD_WRITE_CHANNEL_SETTINGS + ch, settings,
             RecordGroup::Channels, ChangedWord::ChannelSettings, 1u << i);
        Keep(CMD_READ_CHANNEL_CALIBRATION + ch, RSP_CHANNEL_CALIBRATION + ch, CMD_WRITE_CHANNEL_CALIBRATION + ch,
             calibration, RecordGroup::Channels, ChangedWord::ChannelCalibration, 1u << i);
    }
    On(CMD_REQUEST_CALIBRATION_DEFAULTS, [this](auto p, TimePoint now) { return RequestCalibrationDefaults(p, now); });
    On(CMD_READ_CALIBRATION_DEFAULTS, [this](auto, auto) {
        // Reading the defaults clears the ready bit that Advance set when they were worked out.
        m_changedFlags &= ~(m_kind == BoardKind::Main ? uint32_t{MAIN_CHANGED_CALIBRATION_DEFAULTS}
                                                      : uint32_t{SENSOR_CHANGED_CALIBRATION_DEFAULTS});
        return BoardAnswer{RSP_CALIBRATION_DEFAULTS, RecordBytes(m_calibrationDefaults)};
    });
}

// ---- exchanges ----

std::optional<uint16_t> CBoardModel::PayloadSize(uint8_t command) const
{
    // Returns no value for a command this board does not register.
    auto it = m_commands.find(command);
    if (it == m_commands.end())
        return std::nullopt;
    return it->second.payloadSize;
}

// Unknown commands and payloads of the wrong length are refused before any handler runs, so
// handlers may index their payload up to the registered size.
BoardAnswer CBoardModel::Handle(uint8_t command, std::span<const uint8_t> payload, TimePoint now)
{
    auto it = m_commands.find(command);
    if (it == m_commands.end())
        return ErrorAnswer(command, BOARD_ERROR_INVALID_COMMAND);
    if (payload.size() != it->second.payloadSize)
        return ErrorAnswer(command, BOARD_ERROR_INVALID_LENGTH);
    return it->second.handle(payload, now);
}

void CBoardModel::SetChanged(const Stored& record, bool changed)
{
    // The record's word kind selects which of the three changed words its bit lives in.
    uint32_t& word = record.word == ChangedWord::Flags             ? m_changedFlags
                     : record.word == ChangedWord::ChannelSettings ? m_settingsChanged
                                                                   : m_calibrationChanged;
    word = changed ? word | record.changedBit : word & ~record.changedBit;
}

BoardAnswer CBoardModel::ReadIdentity(TimePoint)
{
    // Clears the restarted flag that StatusFlags reports after a Restart.
    m_restarted = false; // the PC starts over with this identity
    DEVICE_IDENTITY id = m_identity;
    // Bit 0 of the identity flags is replaced by whether the clock is set; the other bits pass
    // through unchanged.
    id.m_identityFlags = static_cast<uint8_t>((id.m_identityFlags & ~1u) | (m_clockSet ? 1u : 0u));
    return {RSP_IDENTITY, RecordBytes(id)};
}

// Hang, reboot and power down make the board silent and schedule a restart at the end of the
// silence. The reset cause and shutdown mode given here are recorded in the identity by Restart.
// Reinitializing while keeping settings leaves the hardware settings alone; resetting the password
// is acknowledged and changes nothing.
BoardAnswer CBoardModel::DeviceAction(uint8_t command, uint32_t code, TimePoint now)
{
    auto goSilent = [&](std::chrono::milliseconds time, uint8_t cause, uint8_t shutdown) {
        m_silentUntil = now + time;
        m_restartAt = m_silentUntil;
        m_pendingResetCauses = cause;
        m_pendingShutdownMode = shutdown;
    };
    switch (code) {
    case DEVICE_ACTION_HANG: goSilent(kHangTime, RESET_CAUSE_WATCHDOG, SHUTDOWN_LOOP_FOREVER); break;
    case DEVICE_ACTION_REBOOT: goSilent(kRebootTime, RESET_CAUSE_SOFTWARE, SHUTDOWN_REBOOT); break;
    case DEVICE_ACTION_POWER_DOWN: goSilent(kPowerDownTime, RESET_CAUSE_POWER_ON, SHUTDOWN_POWER_DOWN); break;
    case DEVICE_ACTION_CONFIGURATION_DEFAULTS: RestoreDefaults({RecordGroup::Configuration}); break;
    case DEVICE_ACTION_HARDWARE_DEFAULTS: RestoreDefaults({RecordGroup::HardwareSettings}); break;
    case DEVICE_ACTION_REINITIALIZE_ALL:
        RestoreDefaults({RecordGroup::Configuration, RecordGroup::HardwareSettings, RecordGroup::Channels,
                         RecordGroup::Calibration420});
        break;
    case DEVICE_ACTION_REINITIALIZE_KEEP_SETTINGS:
        RestoreDefaults({RecordGroup::Configuration, RecordGroup::Channels, RecordGroup::Calibration420});
        break;
    case DEVICE_ACTION_RESET_PASSWORD: break;
    default: return ErrorAnswer(command, BOARD_ERROR_INVALID_DATA);
    }
    return AckAnswer(command);
}

// Resets records of the given groups to their factory bytes. A record that already equals its
// factory bytes is skipped, so it does not report a change.
void CBoardModel::RestoreDefaults(std::initializer_list<RecordGroup> groups)
{
    for (auto& [command, s] : m_stored) {
        if (std::find(groups.begin(), groups.end(), s.group) == groups.end() || s.value == s.factory)
            continue;
        s.value = s.factory;
        SetChanged(s, true);
    }
}

// Relies on the order of the TEST_MODE constants: each board accepts every mode up to its highest.
// A sensor card also accepts TEST_MODE_HARDWARE.
bool CBoardModel::TestModeSupported(uint32_t mode) const
{
    switch (m_kind) {
    case BoardKind::Main: return mode <= TEST_MODE_USB_DRIVE;
    case BoardKind::Relay: return mode <= TEST_MODE_RELAYS;
    case BoardKind::Sensor: return mode <= TEST_MODE_MCU_PINS || mode == TEST_MODE_HARDWARE;
    }
    return false;
}

// An accepted mode takes effect only through Advance once m_testStateDelay has passed; with no
// delay configured the mode is acknowledged and nothing else changes. With a zero delay, the
// Advance call here applies it at once.
BoardAnswer CBoardModel::SetTestMode(uint32_t mode, TimePoint now)
{
    if (!TestModeSupported(mode))
        return ErrorAnswer(CMD_SET_TEST_MODE, BOARD_ERROR_INVALID_DATA);
    if (m_testStateDelay) {
        m_pendingTestState = static_cast<uint8_t>(mode);
        m_testStateDue = now + *m_testStateDelay;
        Advance(now);
    }
    return AckAnswer(CMD_SET_TEST_MODE);
}

// Returns the time zone exactly as the last SetClock left it.
BoardAnswer CBoardModel::ReadClock(TimePoint now) const
{
    DEVICE_CLOCK c{};
    c.m_time = ClockMs(now);
    c.m_timeZoneIndex = m_timeZoneIndex;
    c.m_timeZone = m_timeZone;
    return {RSP_CLOCK, RecordBytes(c)};
}

BoardAnswer CBoardModel::SetClock(std::span<const uint8_t> payload, TimePoint now)
{
    const auto c = RecordFrom<DEVICE_CLOCK>(payload);
    // Setting the time rebases the clock at `now`, so ClockMs counts on from the value given.
    if (c.m_setMode == CLOCK_SET_TIME) {
        if (!BoardTimeInRange(static_cast<BOARD_TIME>(c.m_time)))
            return ErrorAnswer(CMD_SET_CLOCK, BOARD_ERROR_INVALID_DATA);
        SetClockSet(true, now, c.m_time);
    } else if (c.m_setMode == CLOCK_SET_TIME_ZONE) {
        // Index -1 keeps the custom zone from the payload; any index from 0 to 63 clears the
        // custom zone.
        if (c.m_timeZoneIndex < -1 || c.m_timeZoneIndex > 63)
            return ErrorAnswer(CMD_SET_CLOCK, BOARD_ERROR_INVALID_DATA);
        m_timeZoneIndex = c.m_timeZoneIndex;
        m_timeZone = c.m_timeZoneIndex == -1 ? c.m_timeZone : TIMEZONE_INFO{};
    } else {
        return ErrorAnswer(CMD_SET_CLOCK, BOARD_ERROR_INVALID_SUB_COMMAND);
    }
    // Only the main board raises a changed flag for the clock.
    if (m_kind == BoardKind::Main)
        m_changedFlags |= MAIN_CHANGED_CLOCK;
    return AckAnswer(CMD_SET_CLOCK);
}

BoardAnswer CBoardModel::SetOperatingMode(std::span<const uint8_t> payload)
{
    const auto mode = RecordFrom<OPERATING_MODE>(payload);
    if (mode.m_mode < OPERATING_MODE_RUNNING || mode.m_mode > OPERATING_MODE_LOW_POWER)
        return ErrorAnswer(CMD_SET_OPERATING_MODE, BOARD_ERROR_INVALID_DATA);
    m_operatingMode = mode;
    (m_testState == 0 ? m_runState : m_runStateBeforeTest) = static_cast<uint8_t>(mode.m_mode);
    return AckAnswer(CMD_SET_OPERATING_MODE);
}

BoardAnswer CBoardModel::AlarmAction(uint32_t code)
{
    switch (code) {
    case ALARM_ACTION_CLEAR_ERRORS: m_errorFlags = 0; break;
    // Accepted codes are counted for AlarmActionCount; a rejected code is not counted.
    case ALARM_ACTION_RESET_ALARMS: break; // latched alarms clear once the reading is back below
    case ALARM_ACTION_CHANNELS_WRITTEN: break;
    default: return ErrorAnswer(CMD_ALARM_ACTION, BOARD_ERROR_INVALID_DATA);
    }
    ++m_alarmActions[code];
    return AckAnswer(CMD_ALARM_ACTION);
}

int CBoardModel::AlarmActionCount(uint32_t code) const
{
    auto it = m_alarmActions.find(code);
    return it == m_alarmActions.end() ? 0 : it->second;
}

BoardAnswer CBoardModel::MemoryTest(std::span<const uint8_t> payload, TimePoint now)
{
    if (!m_selfTests.StartMemoryTest(payload, now))
        return ErrorAnswer(CMD_MEMORY_TEST, BOARD_ERROR_INVALID_DATA);
    return AckAnswer(CMD_MEMORY_TEST);
}

BoardAnswer CBoardModel::RequestCalibrationDefaults(std::span<const uint8_t> payload, TimePoint now)
{
    // byte 0 request 1, byte 2 head type, s32 range at 4, gas name at 8
    if (payload[0] != 1)
        return ErrorAnswer(CMD_REQUEST_CALIBRATION_DEFAULTS, BOARD_ERROR_INVALID_SUB_COMMAND);
    // Head types above 6 are refused.
    if (payload[2] > 6)
        return ErrorAnswer(CMD_REQUEST_CALIBRATION_DEFAULTS, BOARD_ERROR_INVALID_DATA);
    CHANNEL_SETTINGS s{};
    s.s_sensorHead = payload[2];
    s.s_sensorRange = RecordFrom<int32_t>(payload.subspan(4, 4));
    // Worked out meanwhile; the status says "ready" once they are.
    m_pendingCalibrationDefaults = FactoryCalibrationDefaults(s);
    // The defaults are shown only once Advance reaches this due time; with a zero delay, the
    // Advance call below publishes them at once and raises the ready flag.
    m_calibrationDefaultsDue = now + m_calibrationDefaultsDelay;
    Advance(now);
    return AckAnswer(CMD_REQUEST_CALIBRATION_DEFAULTS);
}

BoardAnswer CBoardModel::Calibrate(std::span<const uint8_t> payload, TimePoint now)
{
    // The board adjusts channels in use with a head it reads itself; it drives the outputs of
    // the channels a sensor card serves.
    auto takesPart = [this](int channel) {
        const CHANNEL_SETTINGS s = ChannelSettings(channel);
        // Settings state 1 or 2 means offline or online. On the main board, heads 4 and up are
        // left out.
        return (s.s_channelState == 1 || s.s_channelState == 2) && (m_kind != BoardKind::Main || s.s_sensorHead < 4);
    };
    auto drivable = [this](int channel) {
        // On the main board, channel c belongs to slot c / 4; channel 9 is in slot 2, a relay
        // card, so its outputs are not driven.
        return m_kind != BoardKind::Main || m_selfTests.CardSlotTypes()[static_cast<std::size_t>(channel / 4)] == CARD_SLOT_SENSOR;
    };
    if (!m_calibration.Handle(payload, now, takesPart, drivable))
        return ErrorAnswer(CMD_CALIBRATE, BOARD_ERROR_INVALID_SUB_COMMAND);
    return AckAnswer(CMD_CALIBRATE);
}

// Writes the result of a finished adjustment into the channel's stored calibration. Failed
// adjustments, and channels without a stored calibration, leave it unchanged.
void CBoardModel::EndAdjustment(const CSimCalibration::Ended& ended, TimePoint now)
{
    if (ended.result != 0)
        return;
    auto it = m_stored.find(static_cast<uint8_t>(CMD_READ_CHANNEL_CALIBRATION + ended.channel));
    if (it == m_stored.end())
        return;
    const CHANNEL_SETTINGS s = ChannelSettings(ended.channel);
    auto c = RecordFrom<CHANNEL_CALIBRATION>(it->second.value);
    // A gas adjustment stores the ADC count at the auto-cal reading as the new span. A fresh-air
    // adjustment stores the ADC count at the calibrated zero reading as the new zero.
    if (ended.gas) {
        c.s_calibratedAdcSpan = CSimCalibration::AdcAt(ended.channel, ended.autocal, s.s_sensorRange);
        c.s_calibratedSpanSensorReading = ended.autocal;
        c.s_calibratedAutoCal = ended.autocal;
        c.s_calibratedGasCalibrated = 1;
    } else {
        c.s_calibratedAdcZero = CSimCalibration::AdcAt(ended.channel, c.s_calibratedZeroSensorReading, s.s_sensorRange);
        c.s_freshAirCalibrated = 1;
    }
    // With the clock unset this is kUnsetClockMs.
    c.s_calibrateDate = ClockMs(now);
    it->second.value = RecordBytes(c);
    // Marks the calibration changed in its word whether or not m_confirmChannelWrites is set.
    SetChanged(it->second, true);
}

BoardAnswer CBoardModel::KeepTestOutputs(uint8_t command, std::span<const uint8_t> payload)
{
    // Each command keeps only its latest payload; ApplyTestState and Restart clear them all.
    m_testOutputs[command].assign(payload.begin(), payload.end());
    return AckAnswer(command);
}

BoardAnswer CBoardModel::SetMcuPins(std::span<const uint8_t> payload)
{
    // u32 value, u32 mask: pins accumulate, each mask bit takes its value bit
    const uint32_t value = RecordFrom<uint32_t>(payload.subspan(0, 4));
    const uint32_t mask = RecordFrom<uint32_t>(payload.subspan(4, 4));
    std::vector<uint8_t>& pins = m_testOutputs[CMD_SET_MCU_PINS];
    // Zero-fills the first time, so the first call starts from no pins set and no mask. For
    // example, value 0x5 with mask 0x4 gives value 0x4 and mask 0x4; then value 0 with mask 0x1
    // gives value 0x4 and mask 0x5.
    pins.resize(8);
    uint32_t oldValue, oldMask;
    std::memcpy(&oldValue, pins.data(), 4);
    std::memcpy(&oldMask, pins.data() + 4, 4);
    const uint32_t newValue = (oldValue & ~mask) | (value & mask), newMask = oldMask | mask;
    std::memcpy(pins.data(), &newValue, 4);
    std::memcpy(pins.data() + 4, &newMask, 4);
    return AckAnswer(CMD_SET_MCU_PINS);
}

BoardAnswer CBoardModel::MainTest(std::span<const uint8_t> payload, TimePoint now)
{
    constexpr uint8_t kLcdScreen = 17;
    // Logged before validation, so refused requests appear in m_testRequests too.
    m_testRequests.push_back({CMD_MAIN_TEST, {payload.begin(), payload.end()}});
    // Sub-commands 1 to 33 are accepted; those not in the switch change no peripheral but still
    // reach the self-tests and the kept outputs.
    if (payload[0] == 0 || payload[0] > 33)
        return ErrorAnswer(CMD_MAIN_TEST, BOARD_ERROR_INVALID_SUB_COMMAND);
    MainPeripherals& p = m_peripherals;
    // Two-bit fields of m_hardwareTestFlags: OVP reset at bit 3, buzzer at bit 6; 1 on, 2 pulsing.
    auto setField = [&p](int shift, uint16_t v) { p.flags = static_cast<uint16_t>((p.flags & ~(3u << shift)) | v << shift); };
    // Sets or clears one bit of the same test flags that MainDiagnostics reports.
    auto setBit = [&p](int bit, bool on) { p.flags = static_cast<uint16_t>(on ? p.flags | 1u << bit : p.flags & ~(1u << bit)); };
    switch (payload[0]) {
    case 1: p.backlightLevel = payload[2]; break;
    case 2: setBit(1, true); break;
    case 3: setBit(1, false); break;
    case 4:
        p.speakerVolume = payload[3];
        p.speakerFrequency = RecordFrom<uint16_t>(payload.subspan(10, 2));
        break;
    case 5: setBit(2, true); break;
    case 6: setBit(2, false); break;
    case 8: p.chargerFrequency = RecordFrom<uint16_t>(payload.subspan(8, 2)); break;
    case 9: setField(3, 1); break;
    case 10: setField(3, 2); break;
    case 11: setField(3, 0); break;
    case 12: setBit(5, true); break;
    case 13: setBit(5, false); break;
    case 14: setField(6, 1); break;
    case 15: setField(6, 2); break;
    case 16: setField(6, 0); break;
    default: break;
    }
    if (payload[0] == kLcdScreen) {
        // Screen 2 raises the test-screen status flag and screen 1 clears it; other values leave
        // it.
        const uint8_t screen = payload[27];
        if (screen == 2)
            m_extraStatusFlags |= STATUS_FLAG_TEST_SCREEN;
        else if (screen == 1)
            m_extraStatusFlags &= static_cast<uint16_t>(~STATUS_FLAG_TEST_SCREEN);
    }
    // Forwards each accepted request to the self-tests before storing the payload as the latest
    // test output.
    m_selfTests.MainTest(payload, now);
    return KeepTestOutputs(CMD_MAIN_TEST, payload);
}

BoardAnswer CBoardModel::SensorTest(std::span<const uint8_t> payload)
{
    // u8 code, u8 output 0..11, u16 value 0..16384
    m_testRequests.push_back({CMD_SENSOR_TEST, {payload.begin(), payload.end()}});
    const uint8_t code = payload[0], output = payload[1];
    const uint16_t value = RecordFrom<uint16_t>(payload.subspan(2, 2));
    SensorOutputs& o = m_sensorOutputs;
    // Codes 1 to 3 need an output index inside the value table; codes 4 and 5 ignore the output
    // byte.
    if (code >= 1 && code <= 3 && output >= std::size(o.values))
        return ErrorAnswer(CMD_SENSOR_TEST, BOARD_ERROR_INVALID_DATA);
    switch (code) {
    case 1: o.switches[output] = 1; break;
    case 2: o.switches[output] = 0; break;
    case 3:
        if (value > 16384)
            return ErrorAnswer(CMD_SENSOR_TEST, BOARD_ERROR_INVALID_DATA);
        o.values[output] = value;
        break;
    case 4: o.ovpReset = 1; break;
    case 5: o.ovpReset = 0; break;
    default: return ErrorAnswer(CMD_SENSOR_TEST, BOARD_ERROR_INVALID_SUB_COMMAND);
    }
    return AckAnswer(CMD_SENSOR_TEST);
}

// Changes the PID fields inside the stored sensor hardware settings. It does not set that record's
// changed bit.
BoardAnswer CBoardModel::SetLelCurrent(std::span<const uint8_t> payload)
{
    // u16 code (1 use, 2 use and save, 3 defaults), u16 interval, s32 gains P I D, s32 limits P I D
    m_testRequests.push_back({CMD_SET_LEL_CURRENT, {payload.begin(), payload.end()}});
    const uint16_t code = RecordFrom<uint16_t>(payload.subspan(0, 2));
    const uint16_t interval = RecordFrom<uint16_t>(payload.subspan(2, 2));
    auto settings = RecordFrom<SENSOR_HARDWARE_SETTINGS>(StoredValue(CMD_READ_SENSOR_HARDWARE_SETTINGS));
    // Code 3 restores only the seven PID fields from the factory settings; every other field keeps
    // its stored value.
    if (code == 3) {
        const SENSOR_HARDWARE_SETTINGS factory = FactorySensorHardwareSettings();
        settings.m_pidSampleRateLelCurrent = factory.m_pidSampleRateLelCurrent;
        settings.m_pidProportionalGainLelCurrent = factory.m_pidProportionalGainLelCurrent;
        settings.m_pidIntegralGainLelCurrent = factory.m_pidIntegralGainLelCurrent;
        settings.m_pidDerivativeGainLelCurrent = factory.m_pidDerivativeGainLelCurrent;
        settings.m_pidProportionalLimitLelCurrent = factory.m_pidProportionalLimitLelCurrent;
        settings.m_pidIntegralLimitLelCurrent = factory.m_pidIntegralLimitLelCurrent;
        settings.m_pidDerivativeLimitLelCurrent = factory.m_pidDerivativeLimitLelCurrent;
    } else if ((code == 1 || code == 2) && interval != 0) {
        int32_t* fields[] = {&settings.m_pidProportionalGainLelCurrent, &settings.m_pidIntegralGainLelCurrent,
                             &settings.m_pidDerivativeGainLelCurrent,   &settings.m_pidProportionalLimitLelCurrent,
                             &settings.m_pidIntegralLimitLelCurrent,    &settings.m_pidDerivativeLimitLelCurrent};
        settings.m_pidSampleRateLelCurrent = interval;
        for (std::size_t i = 0; i < std::size(fields); ++i)
            *fields[i] = RecordFrom<int32_t>(payload.subspan(4 + 4 * i, 4));
    } else {
        return ErrorAnswer(CMD_SET_LEL_CURRENT, BOARD_ERROR_INVALID_DATA);
    }
    // The record holds the values in use; "use" and "save" differ only across a restart, which
    // the simulator does not keep apart.
    const std::vector<uint8_t> bytes = RecordBytes(settings);
    std::span<uint8_t> stored = StoredRecord(CMD_READ_SENSOR_HARDWARE_SETTINGS);
    // Overwrites the stored record in place, so it keeps its length.
    std::copy(bytes.begin(), bytes.end(), stored.begin());
    return AckAnswer(CMD_SET_LEL_CURRENT);
}

BoardAnswer CBoardModel::LelCurrentStatus(TimePoint now) const
{
    // Ten samples per sensor, one per sample interval, newest first: a PWM value and the current
    // it drove, moving with time so a list that updates shows it.
    const auto settings = RecordFrom<SENSOR_HARDWARE_SETTINGS>(StoredValue(CMD_READ_SENSOR_HARDWARE_SETTINGS));
    // The interval is at least 1 ms, so a stored rate of 0 cannot divide by zero.
    const auto interval = std::chrono::milliseconds(std::max<uint16_t>(settings.m_pidSampleRateLelCurrent, 1));
    // Counts elapsed intervals since construction; each sample s uses step newest - s, so the list
    // moves one place per interval.
    const auto newest = static_cast<uint32_t>((now - m_start) / interval);
    LEL_CURRENT_STATUS status{};
    for (int sensor = 0; sensor < 4; ++sensor) {
        for (int sample = 0; sample < 10; ++sample) {
            const uint32_t k = newest - static_cast<uint32_t>(sample);
            // PWM values lie in 400 + 50 * sensor to 39 above that; currents lie in 1500 + 100 *
            // sensor to 59 above that.
            const uint16_t pwm = static_cast<uint16_t>(400 + 50 * sensor + Scramble(400 + sensor, k) % 40);
            const uint16_t current = static_cast<uint16_t>(1500 + 100 * sensor + Scramble(410 + sensor, k) % 60);
            // Each sensor takes 44 bytes: PWM samples at byte 4 + 2 * sample and currents at 24 +
            // 2 * sample, so sensor 1's newest PWM sits at byte 48 and its newest current at byte
            // 68.
            std::memcpy(status.m_bytes + 44 * sensor + 2 * (2 + sample), &pwm, 2);
            std::memcpy(status.m_bytes + 44 * sensor + 2 * (12 + sample), &current, 2);
        }
    }
    return {RSP_LEL_CURRENT_STATUS, RecordBytes(status)};
}

// Only in MCU-pin test mode, and only once pins were set, do the bits under the stored mask take
// the stored values; every other bit keeps the board's own value.
uint32_t CBoardModel::OutputPins(uint32_t normal) const
{
    if (m_testState != TEST_MODE_MCU_PINS)
        return normal;
    const std::vector<uint8_t> pins = TestOutputs(CMD_SET_MCU_PINS);
    if (pins.size() < 8)
        return normal;
    uint32_t value, mask;
    std::memcpy(&value, pins.data(), 4);
    std::memcpy(&mask, pins.data() + 4, 4);
    return (normal & ~mask) | (value & mask);
}

// ---- time ----

std::optional<CBoardModel::TimePoint> CBoardModel::Advance(TimePoint now)
{
    // A restart runs first, because it clears the pending test mode, the pending defaults and the
    // adjustments, and re-arms the main board's initialization before the later checks run.
    if (m_restartAt && now >= *m_restartAt) {
        m_restartAt.reset();
        Restart(now, m_pendingResetCauses, m_pendingShutdownMode);
    }
    if (m_initializedAt && now >= *m_initializedAt) {
        m_initializedAt.reset();
        // Unless the PC has asked for another mode meanwhile, the main board's firmware starts
        // running on its own; a test entered meanwhile returns to running.
        uint8_t& state = m_testState == 0 ? m_runState : m_runStateBeforeTest;
        if (state == RUN_STATE_INITIALIZE)
            state = RUN_STATE_RUNNING;
    }
    // Adjustments that finish by `now` update the stored calibrations before the test-state and
    // defaults checks below.
    for (const CSimCalibration::Ended& ended : m_calibration.Advance(now))
        EndAdjustment(ended, now);
    if (m_pendingTestState && now >= m_testStateDue) {
        const uint8_t mode = *m_pendingTestState;
        m_pendingTestState.reset();
        ApplyTestState(mode, now);
    }
    // A test dropped after m_testDropAfter returns to no test, as DropTestMode does, but keeps any
    // pending mode.
    if (m_testDropAt && now >= *m_testDropAt)
        ApplyTestState(0, now);
    if (m_pendingCalibrationDefaults && now >= m_calibrationDefaultsDue) {
        m_calibrationDefaults = *m_pendingCalibrationDefaults;
        m_pendingCalibrationDefaults.reset();
        m_changedFlags |= m_kind == BoardKind::Main ? uint32_t{MAIN_CHANGED_CALIBRATION_DEFAULTS}
                                                    : uint32_t{SENSOR_CHANGED_CALIBRATION_DEFAULTS};
    }
    // The earliest of the pending deadlines, or no value when nothing is pending. The silence
    // needs no entry, because it ends at the restart time.
    std::optional<TimePoint> next = m_restartAt;
    for (const std::optional<TimePoint>& due :
         {m_initializedAt, m_pendingTestState ? std::optional(m_testStateDue) : std::nullopt,
          m_pendingCalibrationDefaults ? std::optional(m_calibrationDefaultsDue) : std::nullopt,
          m_calibration.NextDue(), m_testDropAt})
        if (due && (!next || *due < *next))
            next = due;
    return next;
}

// Entering a test from none saves the run state. Leaving every test restores it and clears the
// test outputs, peripherals and sensor outputs. Switching from one test to another keeps the saved
// state and the outputs.
void CBoardModel::ApplyTestState(uint8_t mode, TimePoint now)
{
    if (m_testState == 0 && mode != 0)
        m_runStateBeforeTest = m_runState;
    if (mode != 0) {
        m_runState = RUN_STATE_TESTING;
    } else if (m_testState != 0) {
        m_runState = m_runStateBeforeTest;
        m_testOutputs.clear(); // the outputs return to what the firmware drives
        m_selfTests.EndTests(now);
        m_peripherals = {};
        m_sensorOutputs = {};
    }
    m_testState = mode;
    m_testDropAt.reset();
    // Each nonzero mode re-arms the drop timer from `now` when m_testDropAfter is set.
    if (mode != 0 && m_testDropAfter)
        m_testDropAt = now + *m_testDropAfter;
}

void CBoardModel::DropTestMode(TimePoint now)
{
    // Cancels a mode still waiting on its delay, so it cannot re-enter a test after the drop.
    m_pendingTestState.reset();
    ApplyTestState(0, now);
}

void CBoardModel::Restart(TimePoint now, uint8_t resetCauses, uint8_t shutdownMode)
{
    // The previous shutdown and the new boot both take the current clock reading.
    m_identity.m_shutdownTime = static_cast<uint64_t>(ClockMs(now));
    m_identity.m_bootTime = m_identity.m_shutdownTime;
    m_identity.m_resetCauses = resetCauses;
    m_identity.m_shutdownMode = shutdownMode;
    m_restarted = true;
    // Ends the silence no later than `now`.
    m_silentUntil = std::min(m_silentUntil, now);
    m_runState = RUN_STATE_INITIALIZE;
    m_initializeState = INITIALIZE_STATE_FINISHED;
    if (m_kind == BoardKind::Main)
        m_initializedAt = now + kMainInitializeTime;
    m_testState = 0;
    m_pendingTestState.reset();
    m_testDropAt.reset();
    m_operatingMode = RunningOperatingMode();
    // Stored values survive a restart, but every changed bit is cleared, so nothing is reported as
    // changed after it.
    m_changedFlags = m_settingsChanged = m_calibrationChanged = 0;
    m_testOutputs.clear();
    m_pendingCalibrationDefaults.reset();
    m_calibration.Reset();
    m_peripherals = {};
    m_sensorOutputs = {};
}

void CBoardModel::SetClockSet(bool set, TimePoint now, int64_t wallClockMs)
{
    m_clockSet = set;
    m_clockBase = now;
    m_clockBaseMs = set ? wallClockMs : kUnsetClockMs;
}

int64_t CBoardModel::ClockMs(TimePoint now) const
{
    if (!m_clockSet)
        return kUnsetClockMs;
    // Board time is the rebased value plus the time since rebasing; a clock set to 1000 ms reads
    // 3500 ms 2.5 s later.
    return m_clockBaseMs + std::chrono::duration_cast<std::chrono::milliseconds>(now - m_clockBase).count();
}

// ---- scripting ----

void CBoardModel::SetChannelReading(int channel, std::optional<int32_t> reading)
{
    // Indices outside the channel list are ignored. Passing no value returns the channel to its
    // moving reading.
    if (channel >= 0 && channel < ChannelCount())
        m_heldReadings[channel] = reading;
}

void CBoardModel::SetChannelLiveState(int channel, uint8_t state)
{
    if (channel >= 0 && channel < ChannelCount())
        m_channels[channel].liveState = state;
}

// Returns an empty span for a command with no stored record. Writing through the span marks
// nothing as changed; MarkChanged does that.
std::span<uint8_t> CBoardModel::StoredRecord(uint8_t readCommand)
{
    auto it = m_stored.find(readCommand);
    if (it == m_stored.end())
        return {};
    return it->second.value;
}

void CBoardModel::MarkChanged(uint8_t readCommand)
{
    auto it = m_stored.find(readCommand);
    if (it != m_stored.end())
        SetChanged(it->second, true);
}

std::vector<uint8_t> CBoardModel::TestOutputs(uint8_t command) const
{
    auto it = m_testOutputs.find(command);
    // Returns a copy, empty when the command has no kept payload.
    return it == m_testOutputs.end() ? std::vector<uint8_t>{} : it->second;
}

// ---- status ----

STATUS_HEADER CBoardModel::Header() const
{
    STATUS_HEADER h{};
    h.m_runState = m_runState;
    h.m_initializeState = m_initializeState;
    h.m_testState = m_testState;
    return h;
}

uint16_t CBoardModel::StatusFlags() const
{
    uint16_t flags = m_extraStatusFlags;
    if (m_restarted)
        flags |= STATUS_FLAG_RESTARTED;
    // Service access is reported only by the main board, and an unset clock only by the cards.
    if (m_kind == BoardKind::Main && m_serviceAccess)
        flags |= STATUS_FLAG_SERVICE_ACCESS;
    if (m_kind != BoardKind::Main && !m_clockSet)
        flags |= STATUS_FLAG_CLOCK_NOT_SET;
    return flags;
}

uint8_t CBoardModel::Leds() const
{
    const std::vector<uint8_t> leds = TestOutputs(CMD_SET_LEDS);
    // In LED test mode, once an LED payload is kept, its low three bits drive the LEDs. Otherwise
    // LEDs 0 and 2 are lit, and LED 1 is lit while any error flag is set.
    if (m_testState == TEST_MODE_LEDS && !leds.empty())
        return static_cast<uint8_t>(leds[0] & 0x07);
    return static_cast<uint8_t>(0x01 | (m_errorFlags ? 0x02 : 0) | 0x04);
}

std::span<const uint8_t> CBoardModel::StoredValue(uint8_t readCommand) const
{
    auto it = m_stored.find(readCommand);
    if (it == m_stored.end())
        return {};
    return it->second.value;
}

CHANNEL_SETTINGS CBoardModel::ChannelSettings(int channel) const
{
    return RecordFrom<CHANNEL_SETTINGS>(StoredValue(static_cast<uint8_t>(CMD_READ_CHANNEL_SETTINGS + channel)));
}

int32_t CBoardModel::Reading(int channel, TimePoint now) const
{
    // A held reading takes precedence over the moving one.
    if (m_heldReadings[channel])
        return *m_heldReadings[channel];
    const ChannelContent& c = m_channels[channel];
    if (c.baseReading == kScaledNoValue || c.wobble == 0)
        return c.baseReading;
    // The reading changes once per kReadingPeriod. For methane, base 0 and wobble 300 give span
    // 601 and readings from -300 to 300.
    const auto step = static_cast<uint32_t>((now - m_start) / kReadingPeriod);
    const auto span = static_cast<uint32_t>(2 * c.wobble + 1);
    return c.baseReading - c.wobble + static_cast<int32_t>(Scramble(static_cast<uint32_t>(channel), step) % span);
}

CHANNEL_STATUS CBoardModel::ChannelStatus(int channel, TimePoint now) const
{
    const ChannelContent& c = m_channels[channel];
    const CHANNEL_SETTINGS s = ChannelSettings(channel);
    CHANNEL_STATUS st{};
    uint8_t state = c.liveState;
    // The stored settings override the live state: not used or offline in the settings win. Online
    // settings over a not-used or offline live state show online.
    if (s.s_channelState == 0)
        state = kLiveNotUsed;
    else if (s.s_channelState == 1)
        state = kLiveOffline;
    else if (state == kLiveNotUsed || state == kLiveOffline)
        state = kLiveOnline; // the PC brought the channel online
    // Setup, calibrate and low-power modes show per channel once the board runs them.
    const uint8_t modeByte = channel < kMaxChannels ? m_operatingMode.m_channelModes[channel] : 2;
    // Mode bytes 5, 7 and 8 replace the state only for an online channel while the run state lies
    // from setup through low power.
    if (state == kLiveOnline && m_runState >= RUN_STATE_SETUP && m_runState <= RUN_STATE_LOW_POWER &&
        (modeByte == 5 || modeByte == 7 || modeByte == 8))
        state = modeByte;
    st.m_channelState = state;
    // A warming-up channel measures; failed, offline and unused channels report no reading.
    const bool measuring = state != kLiveNotUsed && state != kLiveOffline && state != kLiveFail;
    st.m_reading = measuring ? Reading(channel, now) : kScaledNoValue;
    st.m_calibrationReading = st.m_reading;
    if (measuring) {
        const int32_t range = s.s_sensorRange > 0 ? s.s_sensorRange : 1;
        // A reading of 50000 on a range of 100000 gives 6500 + 8000 = 14500. The stable ADC rounds
        // down to a multiple of 4, so 14503 would give 14500.
        const auto adc = static_cast<uint16_t>(std::clamp<int64_t>(
            6500 + static_cast<int64_t>(st.m_reading) * 16000 / range, 0, 65535));
        st.m_adc = adc;
        st.m_stableAdc = static_cast<uint16_t>(adc - adc % 4);
        // Only an RWGB head reports an LEL bridge count, 1200 above the channel's base ADC.
        st.m_lelAdc = s.s_sensorHead == 2 ? static_cast<uint16_t>(c.baseAdc + 1200) : 0;
        st.m_calibrationAdc = adc;
        // The 4-20 mA stages work through the board's stored points: the input converter's count
        // for the transmitter's current, the PWM value for the reading's output current, which
        // the output stage turns into the loop current.
        if (s.s_sensorHead == 3) {
            // Maps the reading linearly onto 4 to 20 mA; ammonia's 5000 on a range of 100000 gives
            // 4800 uA.
            st.m_inputMicroamps = static_cast<uint16_t>(
                std::clamp<int64_t>(4000 + static_cast<int64_t>(st.m_reading) * 16000 / range, 0, 24000));
            const uint32_t in = Points420(CMD_READ_420_INPUT_CALIBRATION, channel);
            const int64_t at4 = in & 0xFFFF, at20 = in >> 16;
            // Interpolates between the stored 4 mA and 20 mA counts. For main board channel 4, at4
            // = 3281 and at20 = 16380 give 3281 + 800 * 13099 / 16000 = 3281 + 654 = 3935.
            st.m_inputAdc = static_cast<uint16_t>(
                std::clamp<int64_t>(at4 + (int64_t{st.m_inputMicroamps} - 4000) * (at20 - at4) / 16000, 0, 65535));
        }
        // The wanted output current is clamped to 4 to 20 mA, so readings below zero or above the
        // range drive the end points.
        const auto wanted = static_cast<uint16_t>(
            4000 + std::clamp<int64_t>(static_cast<int64_t>(st.m_reading) * 16000 / range, 0, 16000));
        const uint32_t out = Points420(CMD_READ_420_OUTPUT_CALIBRATION, channel);
        st.m_pwm = CSimCalibration::PwmOfMicroamps(wanted, static_cast<uint16_t>(out & 0xFFFF),
                                                   static_cast<uint16_t>(out >> 16));
        st.m_outputMicroamps = CSimCalibration::MicroampsOfPwm(st.m_pwm);
        // Uses the fixed step 7, so each channel's noise stays constant, from 0 to 11.
        st.m_noise = static_cast<uint8_t>(Scramble(static_cast<uint32_t>(channel), 7) % 12);
        st.m_lelNoise = s.s_sensorHead == 2 ? 3 : 0;
        // A settled sensor rates its ADC level 0; a noisier one its noise level 1; the LEL
        // bridge of an RWGB head drifts a little (level 1).
        st.m_quality = static_cast<uint16_t>((st.m_noise > 8 ? 1 << 3 : 0) | (s.s_sensorHead == 2 ? 1 << 8 : 0));
    } else if (state == kLiveFail) {
        st.m_adc = 12; // sensor missing: the ADC reads near zero
        st.m_outputMicroamps = 3000;
        st.m_quality = 4;
    }
    // Only the main board evaluates alarms, and only for measuring channels. Any tripped alarm
    // sounds the buzzer; only alarm 3 lights the strobe.
    if (m_kind == BoardKind::Main && measuring) {
        for (int a = 0; a < 3; ++a) {
            const ALARM_SETTINGS& alarm = s.s_alarm[a];
            const bool tripped = alarm.s_trigger == 0 ? st.m_reading >= alarm.s_setpoint : st.m_reading <= alarm.s_setpoint;
            if (tripped)
                st.m_alarms |= static_cast<uint8_t>(1u << a);
        }
        st.m_buzzer = st.m_alarms ? 1 : 0;
        st.m_strobe = (st.m_alarms & 0x04) ? 1 : 0;
    }
    const auto calibration = RecordFrom<CHANNEL_CALIBRATION>(
        StoredValue(static_cast<uint8_t>(CMD_READ_CHANNEL_CALIBRATION + channel)));
    // The calibration overlay may rewrite the status while a channel is being calibrated.
    m_calibration.Show(channel, m_kind == BoardKind::Main, calibration.s_calibratedZeroSensorReading, s.s_sensorRange,
                       st, now);
    // The script hook runs last, so it sees and may change the final values.
    if (m_statusScript.channel)
        m_statusScript.channel(channel, st);
    return st;
}

uint32_t CBoardModel::Points420(uint8_t readCommand, int channel) const
{
    const std::span<const uint8_t> record = StoredValue(readCommand);
    const auto offset = static_cast<std::size_t>(channel) * 4;
    // Four bytes per channel; a record too short for the channel gives 0, which makes both points
    // 0 for ChannelStatus.
    return offset + 4 <= record.size() ? RecordFrom<uint32_t>(record.subspan(offset, 4)) : 0;
}

std::vector<uint8_t> CBoardModel::StatusRecord(TimePoint now) const
{
    switch (m_kind) {
    case BoardKind::Main: return MainStatus(now);
    case BoardKind::Relay: return RelayStatus(now);
    case BoardKind::Sensor: return SensorStatus(now);
    }
    return {};
}

std::vector<uint8_t> CBoardModel::MainStatus(TimePoint now) const
{
    const auto step = static_cast<uint32_t>((now - m_start) / kReadingPeriod);
    MAIN_STATUS s{};
    s.m_header = Header();
    const std::vector<uint8_t> relays = TestOutputs(CMD_SET_RELAYS); // u64 system relays, u8 main relays
    // Test relay states show only in relay test mode and only when the kept payload has exactly
    // the size of SYSTEM_RELAYS_COMMAND; the main relays take the low four bits of byte 8.
    if (m_testState == TEST_MODE_RELAYS && relays.size() == sizeof(SYSTEM_RELAYS_COMMAND)) {
        std::memcpy(&s.m_systemRelayStates, relays.data(), 8);
        s.m_mainRelayStates = static_cast<uint8_t>(relays[8] & 0x0F);
    }
    // card slot 0 selected and out of reset; the LED pins follow the LEDs
    s.m_outputPins = OutputPins(m_selfTests.CardSlotOutputPins() | 1u << 18 | (m_errorFlags ? 1u << 19 : 0) | 1u << 20 |
                                static_cast<uint32_t>(s.m_mainRelayStates) << 3);
    s.m_statusFlags = StatusFlags();
    s.m_errorFlags = m_errorFlags;
    s.m_adcBatteryCharge = 3412;
    s.m_adc24V = static_cast<uint16_t>(2989 + Scramble(100, step) % 5);
    s.m_adcInternalReference = 1489;
    s.m_adcTemperature = 942;
    s.m_leds = Leds();
    s.m_inputPins = static_cast<uint8_t>(m_selfTests.CardPresentInputPins() | 1u << 1 | 1u << 6); // SD card, AC supply
    s.m_temperature = static_cast<int16_t>(312 + Scramble(101, step) % 5);
    s.m_vddMillivolts = static_cast<int16_t>(3298 + Scramble(102, step) % 7);
    s.m_v24Millivolts = static_cast<int16_t>(24120 + Scramble(103, step) % 60);
    // Only the low 16 bits of the flags word fit in this field.
    s.m_changedFlags = static_cast<uint16_t>(m_changedFlags);
    s.m_channelSettingsChanged = m_settingsChanged;
    s.m_channelCalibrationChanged = m_calibrationChanged;
    s.m_chargingMillivolts = 13650;
    s.m_powerSource = 0; // AC
    s.m_chargingState = 2; // finished
    s.m_frequency = 32768;
    s.m_vinMillivolts = static_cast<int16_t>(24080 + Scramble(104, step) % 60);
    if (m_statusScript.main)
        m_statusScript.main(s);
    return RecordBytes(s);
}

std::vector<uint8_t> CBoardModel::RelayStatus(TimePoint now) const
{
    const auto step = static_cast<uint32_t>((now - m_start) / kReadingPeriod);
    RELAY_STATUS s{};
    s.m_header = Header();
    s.m_statusFlags = StatusFlags();
    s.m_errorFlags = m_errorFlags;
    const std::vector<uint8_t> relays = TestOutputs(CMD_SET_RELAYS);
    // Relay states show only in relay test mode once a relay payload is kept.
    s.m_relayStates = m_testState == TEST_MODE_RELAYS && !relays.empty() ? relays[0] : 0x00;
    s.m_outputPins = static_cast<uint16_t>(OutputPins(s.m_relayStates));
    // Inputs mirror the low byte of the output pins, with bit 8 always set.
    s.m_inputPins = static_cast<uint16_t>((s.m_outputPins & 0xFF) | 1u << 8); // contacts follow the coils; master present
    s.m_leds = Leds();
    s.m_changedFlags = static_cast<uint8_t>(m_changedFlags);
    s.m_temperature = static_cast<int16_t>(287 + Scramble(201, step) % 5);
    s.m_vddMillivolts = static_cast<int16_t>(3302 + Scramble(202, step) % 5);
    s.m_v24Millivolts = static_cast<int16_t>(23950 + Scramble(203, step) % 60);
    if (m_statusScript.relay)
        m_statusScript.relay(s);
    return RecordBytes(s);
}

std::vector<uint8_t> CBoardModel::SensorStatus(TimePoint now) const
{
    const auto step = static_cast<uint32_t>((now - m_start) / kReadingPeriod);
    SENSOR_STATUS s{};
    s.m_header = Header();
    for (int i = 0; i < kSensorCardChannels; ++i)
        s.m_channels[i] = ChannelStatus(i, now);
    s.m_outputPins = OutputPins(0x0F00u | 1u << 24 | 1u << 25 | (m_errorFlags ? 1u << 26 : 0)); // sensors powered, health, com
    s.m_statusFlags = StatusFlags();
    s.m_errorFlags = m_errorFlags;
    // Folds the low four bits of the channel settings and calibration words into the flags word. A
    // write to channel 2's settings sets bit kSensorChangedSettingsShift + 2.
    s.m_changedFlags = m_changedFlags | (m_settingsChanged & 0x0F) << kSensorChangedSettingsShift |
                       (m_calibrationChanged & 0x0F) << kSensorChangedCalibrationShift;
    s.m_leds = Leds();
    s.m_temperature = static_cast<int16_t>(301 + Scramble(301, step) % 5);
    s.m_vddMillivolts = static_cast<int16_t>(3296 + Scramble(302, step) % 7);
    s.m_vbatMillivolts = 3020;
    if (m_statusScript.sensor)
        m_statusScript.sensor(s);
    return RecordBytes(s);
}

BoardAnswer CBoardModel::MainDiagnostics(TimePoint now) const
{
    MAIN_DIAGNOSTICS d{};
    const auto& slots = m_selfTests.CardSlotTypes();
    for (int slot = 0; slot < kCardSlots; ++slot) {
        // Each relay slot marks its eight relays present; slot 2 gives 0xFF << 16.
        if (slots[slot] == CARD_SLOT_RELAY)
            d.m_systemRelaysPresent |= uint64_t{0xFF} << (slot * 8);
    }
    const auto config = RecordFrom<MAIN_CONFIGURATION>(StoredValue(CMD_READ_MAIN_CONFIGURATION));
    // Flag 0x0004 selects network mode 1; the factory configuration leaves it clear, giving mode
    // 2.
    d.m_networkMode = (config.m_configurationFlags & 0x0004) ? 1 : 2;
    d.m_backlightLevel = m_peripherals.backlightLevel;
    d.m_speakerVolume = m_peripherals.speakerVolume;
    d.m_speakerFrequency = m_peripherals.speakerFrequency;
    d.m_chargerFrequency = m_peripherals.chargerFrequency;
    d.m_hardwareTestFlags = m_peripherals.flags;
    // A touch, when present, sets bit 0 of the test flags and reports both raw counts and their
    // pixel positions.
    if (m_touch) {
        const auto touch = RecordFrom<MAIN_HARDWARE_SETTINGS>(StoredValue(CMD_READ_MAIN_HARDWARE_SETTINGS)).m_touchScreenCalibration;
        auto pixel = [](uint16_t adc, float slope, float offset) {
            const float v = static_cast<float>(adc) * slope + offset;
            // Pixels are clamped to 0 to 65535, and a result that is not finite gives 0.
            return static_cast<uint16_t>(std::isfinite(v) ? std::clamp(v, 0.0f, 65535.0f) : 0.0f);
        };
        d.m_hardwareTestFlags |= 1u << 0;
        d.m_touchAdcX = m_touch->adcX;
        d.m_touchAdcY = m_touch->adcY;
        d.m_touchX = pixel(m_touch->adcX, touch.m_slopeX, touch.m_offsetX);
        d.m_touchY = pixel(m_touch->adcY, touch.m_slopeY, touch.m_offsetY);
    }
    m_selfTests.FillDiagnostics(d, now);
    // Reports a status for every one of kMaxChannels channels.
    for (int i = 0; i < kMaxChannels; ++i)
        d.m_channels[i] = ChannelStatus(i, now);
    return {RSP_MAIN_DIAGNOSTICS, RecordBytes(d)};
}

BoardAnswer CBoardModel::SensorReadings() const
{
    SENSOR_READINGS r{};
    // Fixed signal values; only the DAC values, switches and the over-voltage reset follow the
    // sensor test commands.
    const uint16_t signals[16] = {2048, 2051, 2046, 2050, 1210, 1198, 0, 0, 6500, 6480, 6530, 6495, 12, 9, 14, 11};
    std::copy(std::begin(signals), std::end(signals), r.m_signals);
    r.m_boardAdc[0] = 3302;
    r.m_boardAdc[1] = 24010;
    r.m_boardAdc[2] = 1489;
    for (std::size_t i = 0; i < std::size(r.m_dacValues); ++i) {
        r.m_dacValues[i] = m_sensorOutputs.values[i];
        r.m_switches[i] = m_sensorOutputs.switches[i];
    }
    r.m_ovpReset = m_sensorOutputs.ovpReset;
    // The script hook may change the readings before they are encoded.
    if (m_statusScript.readings)
        m_statusScript.readings(r);
    return {RSP_SENSOR_READINGS, RecordBytes(r)};
}
