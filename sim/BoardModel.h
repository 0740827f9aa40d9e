#pragma once
// CBoardModel: the firmware behaviour of one simulated board, without any transport. A command
// that arrived whole goes in, the answer the board gives comes out; the status record is built
// from the live state at the moment it is sent.
//
// Each command the board knows is one row of a handler table (RegisterCommands); a command
// without a row is refused with "Invalid command", as the firmware of that board would.
//
// Not thread-safe: CSimulatedBoard serialises every call under its lock.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "protocol/CommandSet.h"
#include "protocol/Records.h"
#include "sim/BoardSelfTests.h"
#include "sim/BoardContent.h"
#include "sim/BoardKind.h"
#include "sim/SimCalibration.h"

// The error codes a board puts in byte 1 of RSP_ERROR.
enum BoardErrorCode : uint8_t {
    BOARD_ERROR_NONE = 0,
    BOARD_ERROR_INVALID_COMMAND = 1,
    BOARD_ERROR_INVALID_SUB_COMMAND = 2,
    BOARD_ERROR_INVALID_CHECKSUM = 3,
    BOARD_ERROR_INVALID_LENGTH = 4,
    BOARD_ERROR_INVALID_DATA = 5,
    BOARD_ERROR_TIMED_OUT = 6,
};

// m_resetCauses bits and m_shutdownMode values of the identity.
enum : uint8_t { RESET_CAUSE_WATCHDOG = 1u << 2, RESET_CAUSE_SOFTWARE = 1u << 3, RESET_CAUSE_POWER_ON = 1u << 4 };
enum : uint8_t { SHUTDOWN_LOOP_FOREVER = 1, SHUTDOWN_POWER_DOWN = 2, SHUTDOWN_REBOOT = 3 };

struct BoardAnswer {
    uint8_t type = 0;
    std::vector<uint8_t> record;
};

BoardAnswer AckAnswer(uint8_t command);
BoardAnswer ErrorAnswer(uint8_t command, uint8_t code);

class CBoardModel {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    // How long the board stays silent before it comes back after these device actions.
    static constexpr std::chrono::milliseconds kRebootTime{200};
    static constexpr std::chrono::milliseconds kHangTime{2000};      // until the watchdog bites
    static constexpr std::chrono::milliseconds kPowerDownTime{5000}; // until someone switches it on
    // The main board initializes for this long after a start or restart and then runs by
    // itself; a card waits in "Finished Initialize" for the PC's CMD_SET_OPERATING_MODE.
    static constexpr std::chrono::milliseconds kMainInitializeTime{1000};
    // Readings take a new value this often.
    static constexpr std::chrono::milliseconds kReadingPeriod{1000};
    // How long the board works out calibration defaults before it reports them ready.
    static constexpr std::chrono::milliseconds kCalibrationDefaultsTime{300};
    // 2000-01-01 00:00:00 UTC: where a clock that was never set stands.
    static constexpr int64_t kUnsetClockMs = 946684800000LL;

    // `wallClockMs` is the UTC time the board's clock shows at `now` when `clockSet`.
    CBoardModel(BoardKind kind, TimePoint now, bool clockSet, int64_t wallClockMs);
    CBoardModel(const CBoardModel&) = delete;
    CBoardModel& operator=(const CBoardModel&) = delete;

    BoardKind Kind() const { return m_kind; }
    uint32_t DeviceType() const { return DeviceTypeOf(m_kind); }

    // The payload length this board expects with `command`; nullopt for a command it does not know.
    std::optional<uint16_t> PayloadSize(uint8_t command) const;
    // One exchange: the command arrived whole with `payload`.
    BoardAnswer Handle(uint8_t command, std::span<const uint8_t> payload, TimePoint now);
    // The board's status record (MAIN_STATUS, RELAY_STATUS or SENSOR_STATUS) as of `now`.
    std::vector<uint8_t> StatusRecord(TimePoint now) const;
    // Carries out what was due by `now` (a test state after its delay, a board coming back
    // after a reboot); returns when it next has something to do.
    std::optional<TimePoint> Advance(TimePoint now);
    // False while the board is rebooting, hung or powered down: it answers nothing then.
    bool Responsive(TimePoint now) const { return now >= m_silentUntil; }
    // Starts the board again: run state 0 with initialize state 6 (a main board runs again
    // after kMainInitializeTime), the restart bit in its status until the PC reads the
    // identity; records and the clock are kept.
    void Restart(TimePoint now, uint8_t resetCauses, uint8_t shutdownMode);

    // ---- scripting (tests, olvane-sim options) ----
    // Delay between CMD_SET_TEST_MODE and m_testState following it; nullopt: it never follows.
    void SetTestStateDelay(std::optional<std::chrono::milliseconds> delay) { m_testStateDelay = delay; }
    // The board falls out of its test mode by itself (a firmware time-out, the board's own
    // keys): test state 0 again and the outputs back to the firmware's. DropTestMode does it now;
    // with SetTestModeDropAfter every test mode the board enters ends that long after (nullopt:
    // never, the default).
    void DropTestMode(TimePoint now);
    void SetTestModeDropAfter(std::optional<std::chrono::milliseconds> after) { m_testDropAfter = after; }
    // A press on the main board's touch screen as MAIN_DIAGNOSTICS reports it: bit 0 of
    // m_hardwareTestFlags, the ADC readings, and the coordinates the board computes from them
    // with the calibration in its hardware settings. nullopt: not pressed.
    struct TouchPress {
        uint16_t adcX = 0;
        uint16_t adcY = 0;
    };
    void SetTouch(std::optional<TouchPress> press) { m_touch = press; }
    // Every CMD_MAIN_TEST, CMD_SENSOR_TEST and CMD_SET_LEL_CURRENT the board received, in order,
    // whatever it answered.
    struct TestRequest {
        uint8_t command;
        std::vector<uint8_t> payload;
    };
    const std::vector<TestRequest>& TestRequests() const { return m_testRequests; }
    void SetServiceAccess(bool allowed) { m_serviceAccess = allowed; }
    // A clock that is not set stands at 2000-01-01 and says so in the identity (and a card's status).
    void SetClockSet(bool set, TimePoint now, int64_t wallClockMs);
    void SetErrorFlags(uint16_t flags) { m_errorFlags = flags; }
    // Extra m_statusFlags bits (bit 8 test screen, bit 10 save logs, ...).
    void SetExtraStatusFlags(uint16_t flags) { m_extraStatusFlags = flags; }
    // False: a channel write is acknowledged but never reported changed, as by a board that
    // loses it; the PC's read-back then never comes.
    void SetChannelWritesConfirmed(bool confirmed) { m_confirmChannelWrites = confirmed; }
    // How long after CMD_REQUEST_CALIBRATION_DEFAULTS the defaults are reported ready.
    void SetCalibrationDefaultsDelay(std::chrono::milliseconds delay) { m_calibrationDefaultsDelay = delay; }
    // How many CMD_ALARM_ACTION of `code` the board has accepted.
    int AlarmActionCount(uint32_t code) const;
    // The main board's card slots (MAIN_DIAGNOSTICS::m_cardSlotTypes), CARD_SLOT_... each.
    void SetCardSlotTypes(const std::array<uint8_t, kCardSlots>& types) { m_selfTests.SetCardSlotTypes(types); }
    // Holds a channel's reading at `reading` (nullopt: let it move again).
    void SetChannelReading(int channel, std::optional<int32_t> reading);
    void SetChannelLiveState(int channel, uint8_t state);
    // The stored record a read command returns (configuration, settings, channel records);
    // empty for a command that reads nothing stored.
    std::span<uint8_t> StoredRecord(uint8_t readCommand);
    // Marks a stored record changed, as if the board's own display had changed it.
    void MarkChanged(uint8_t readCommand);
    // The last payload of an output test command (CMD_SET_LEDS, CMD_SET_RELAYS, ...).
    std::vector<uint8_t> TestOutputs(uint8_t command) const;
    int64_t ClockMs(TimePoint now) const;
    int ChannelCount() const { return static_cast<int>(m_channels.size()); }
    // What the board's own Modbus slave port publishes.
    CHANNEL_STATUS LiveChannelStatus(int channel, TimePoint now) const { return ChannelStatus(channel, now); }
    CHANNEL_SETTINGS LiveChannelSettings(int channel) const { return ChannelSettings(channel); }
    uint8_t RunState() const { return m_runState; }

    // Fixes fields of what the board reports after it built them from its live state: an
    // error word, a temperature, a channel's alarms or quality. Tests and demos show every
    // state of the status display with it.
    struct StatusScript {
        std::function<void(MAIN_STATUS&)> main;
        std::function<void(RELAY_STATUS&)> relay;
        std::function<void(SENSOR_STATUS&)> sensor;
        std::function<void(int channel, CHANNEL_STATUS&)> channel;
        std::function<void(SENSOR_READINGS&)> readings;
    };
    void SetStatusScript(StatusScript script) { m_statusScript = std::move(script); }
    // The identity the board reports from its next CMD_READ_IDENTITY on.
    DEVICE_IDENTITY& Identity() { return m_identity; }
    // The calibration procedures: adjust time, scripted results, every CALIBRATION_COMMAND received.
    CSimCalibration& Calibration() { return m_calibration; }
    const CSimCalibration& Calibration() const { return m_calibration; }
    // The main board's self-tests (memory, storage, Modbus loop-back, card slots): scripted
    // failures and card slot types.
    CBoardSelfTests& SelfTests() { return m_selfTests; }

private:
    using Handler = std::function<BoardAnswer(std::span<const uint8_t> payload, TimePoint now)>;
    struct CommandEntry {
        uint16_t payloadSize;
        Handler handle;
    };
    // What a defaults action restores.
    enum class RecordGroup { Configuration, HardwareSettings, Channels, Calibration420 };
    // Which changed word of the status names the record.
    enum class ChangedWord { Flags, ChannelSettings, ChannelCalibration };
    struct Stored {
        uint8_t responseType;
        RecordGroup group;
        ChangedWord word;
        uint32_t changedBit;
        std::vector<uint8_t> value;
        std::vector<uint8_t> factory;
    };

    void RegisterCommands();
    void RegisterMainCommands();
    void RegisterRelayCommands();
    void RegisterSensorCommands();
    void RegisterChannelCommands();
    void On(uint8_t command, Handler handle);
    // A record the PC reads with `readCommand` and, when `writeCommand` is not 0, writes.
    void Keep(uint8_t readCommand, uint8_t responseType, uint8_t writeCommand, std::span<const uint8_t> factory,
              RecordGroup group, ChangedWord word, uint32_t changedBit);
    template <class T>
    void Keep(uint8_t readCommand, uint8_t responseType, uint8_t writeCommand, const T& factory, RecordGroup group,
              uint32_t changedBit)
    {
        Keep(readCommand, responseType, writeCommand,
             std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&factory), sizeof factory), group,
             ChangedWord::Flags, changedBit);
    }
    void SetChanged(const Stored& record, bool changed);

    BoardAnswer ReadIdentity(TimePoint now);
    BoardAnswer DeviceAction(uint8_t command, uint32_t code, TimePoint now);
    BoardAnswer SetTestMode(uint32_t mode, TimePoint now);
    BoardAnswer ReadClock(TimePoint now) const;
    BoardAnswer SetClock(std::span<const uint8_t> payload, TimePoint now);
    BoardAnswer SetOperatingMode(std::span<const uint8_t> payload);
    BoardAnswer AlarmAction(uint32_t code);
    BoardAnswer MemoryTest(std::span<const uint8_t> payload, TimePoint now);
    BoardAnswer RequestCalibrationDefaults(std::span<const uint8_t> payload, TimePoint now);
    BoardAnswer KeepTestOutputs(uint8_t command, std::span<const uint8_t> payload);
    BoardAnswer SetMcuPins(std::span<const uint8_t> payload);
    BoardAnswer MainTest(std::span<const uint8_t> payload, TimePoint now);
    BoardAnswer SensorTest(std::span<const uint8_t> payload);
    BoardAnswer SetLelCurrent(std::span<const uint8_t> payload);
    BoardAnswer LelCurrentStatus(TimePoint now) const;
    // The board's test state becomes `mode` (from a request after its delay, or a drop).
    void ApplyTestState(uint8_t mode, TimePoint now);
    BoardAnswer Calibrate(std::span<const uint8_t> payload, TimePoint now);
    // A passed adjustment stores the channel's new zero or span and flags its calibration changed.
    void EndAdjustment(const CSimCalibration::Ended& ended, TimePoint now);
    // The status's output pins: the firmware's own levels, or those the MCU pin test set.
    uint32_t OutputPins(uint32_t normal) const;
    void RestoreDefaults(std::initializer_list<RecordGroup> groups);
    bool TestModeSupported(uint32_t mode) const;

    STATUS_HEADER Header() const;
    uint16_t StatusFlags() const;
    uint8_t Leds() const;
    CHANNEL_STATUS ChannelStatus(int channel, TimePoint now) const;
    int32_t Reading(int channel, TimePoint now) const;
    std::vector<uint8_t> MainStatus(TimePoint now) const;
    std::vector<uint8_t> RelayStatus(TimePoint now) const;
    std::vector<uint8_t> SensorStatus(TimePoint now) const;
    BoardAnswer MainDiagnostics(TimePoint now) const;
    BoardAnswer SensorReadings() const;
    std::span<const uint8_t> StoredValue(uint8_t readCommand) const;
    CHANNEL_SETTINGS ChannelSettings(int channel) const;
    // A channel's entry of a stored 4-20 mA record: the 4 mA point low, the 20 mA point high.
    uint32_t Points420(uint8_t readCommand, int channel) const;
    // Where the memory test runs: the main board's SDRAM, a card's internal RAM.
    uint32_t MemoryStart() const { return m_kind == BoardKind::Main ? 0xC0000000u : 0x20000000u; }
    uint32_t MemorySize() const { return m_kind == BoardKind::Main ? 0x00200000u : 0x00010000u; }

    BoardKind m_kind;
    TimePoint m_start;
    std::map<uint8_t, CommandEntry> m_commands;
    std::map<uint8_t, Stored> m_stored; // by read command
    std::vector<ChannelContent> m_channels;
    std::vector<std::optional<int32_t>> m_heldReadings;
    std::map<uint8_t, std::vector<uint8_t>> m_testOutputs;

    DEVICE_IDENTITY m_identity{};
    bool m_restarted = true;
    TimePoint m_silentUntil{};
    std::optional<TimePoint> m_restartAt;
    uint8_t m_pendingResetCauses = 0;
    uint8_t m_pendingShutdownMode = 0;

    uint8_t m_runState = RUN_STATE_INITIALIZE;
    uint8_t m_initializeState = INITIALIZE_STATE_FINISHED;
    uint8_t m_testState = 0;
    uint8_t m_runStateBeforeTest = RUN_STATE_INITIALIZE;
    std::optional<TimePoint> m_initializedAt; // the main board: when it goes on to running
    std::optional<uint8_t> m_pendingTestState;
    TimePoint m_testStateDue{};
    std::optional<std::chrono::milliseconds> m_testStateDelay{std::chrono::milliseconds(0)};
    std::optional<std::chrono::milliseconds> m_testDropAfter;
    // What the hardware test (test mode 5) drives; the firmware's own again when a test mode ends.
    struct MainPeripherals {
        uint8_t backlightLevel = 80;
        uint8_t speakerVolume = 50;
        uint16_t speakerFrequency = 2000;
        uint16_t chargerFrequency = 0;
        uint16_t flags = 0x0002; // m_hardwareTestFlags bits 1..7; backlight on
    };
    MainPeripherals m_peripherals;
    struct SensorOutputs {
        uint16_t values[12]{};
        uint8_t switches[12]{};
        uint8_t ovpReset = 0;
    };
    SensorOutputs m_sensorOutputs;
    std::optional<TouchPress> m_touch;
    std::vector<TestRequest> m_testRequests;
    std::optional<TimePoint> m_testDropAt;
    OPERATING_MODE m_operatingMode{};
    bool m_serviceAccess = true;
    uint16_t m_errorFlags = 0;
    uint16_t m_extraStatusFlags = 0;

    // Bits of the status's changed words; a bit stays set until the PC reads the record.
    uint32_t m_changedFlags = 0;
    uint32_t m_settingsChanged = 0;
    uint32_t m_calibrationChanged = 0;

    bool m_clockSet = true;
    int64_t m_clockBaseMs = kUnsetClockMs;
    TimePoint m_clockBase{};
    int32_t m_timeZoneIndex = 5;
    TIMEZONE_INFO m_timeZone{};

    StatusScript m_statusScript;
    CBoardSelfTests m_selfTests{MemoryStart(), MemorySize()};
    CHANNEL_CALIBRATION m_calibrationDefaults{};
    std::optional<CHANNEL_CALIBRATION> m_pendingCalibrationDefaults; // ready at m_calibrationDefaultsDue
    TimePoint m_calibrationDefaultsDue{};
    std::chrono::milliseconds m_calibrationDefaultsDelay{kCalibrationDefaultsTime};
    bool m_confirmChannelWrites = true;
    std::map<uint32_t, int> m_alarmActions; // accepted, by code
    CSimCalibration m_calibration;
};
