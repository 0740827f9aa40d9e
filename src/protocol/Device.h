#pragma once
// CDevice: the PC side of the conversation with the connected board. One pending flag per
// command decides what goes out next; every response is folded into the device image.
//
// Threads: the communication thread calls GetNextCommand / DecodeResponse; the poller calls
// Reset; the user interface raises flags and reads the image. Flags and channel states are
// atomic words; a writer fills the outgoing record before raising its flag (release) and the
// sender reads the flag before copying the record (acquire). Records themselves are copied in
// and out whole under one small lock, so nobody ever sees half a record.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <type_traits>
#include <vector>

#include "protocol/CommandSet.h"
#include "protocol/Frame.h"
#include "protocol/Records.h"
#include "protocol/TestModeRequest.h"
#include "protocol/TimeZone.h"

class CServiceLog;
class INotifySink;

enum ChannelState : int32_t {
    CHANNEL_IDLE = 0,
    CHANNEL_WRITE_PENDING = 1,
    CHANNEL_WRITTEN = 2,
    CHANNEL_READ_PENDING = 3,
};

// The incoming copies: what the board last sent.
struct DeviceImage {
    DEVICE_IDENTITY identity{};
    MAIN_STATUS mainStatus{};
    RELAY_STATUS relayStatus{};
    SENSOR_STATUS sensorStatus{};
    DEVICE_CLOCK clock{};
    MAIN_CONFIGURATION mainConfiguration{};
    RELAY_CONFIGURATION relayConfiguration{};
    SENSOR_CONFIGURATION sensorConfiguration{};
    MAIN_HARDWARE_SETTINGS mainHardwareSettings{};
    RELAY_HARDWARE_SETTINGS relayHardwareSettings{};
    SENSOR_HARDWARE_SETTINGS sensorHardwareSettings{};
    MAIN_DIAGNOSTICS mainDiagnostics{};
    SENSOR_READINGS sensorReadings{};
    USB_DRIVE_STATUS usbDriveStatus{};
    SDCARD_STATUS sdcardStatus{};
    MEMORY_TEST_RESULT memoryTestResult{};
    CALIBRATION_420 input420Calibration{};
    CALIBRATION_420 output420Calibration{};
    LEL_CURRENT_STATUS lelCurrentStatus{};
    CHANNEL_CALIBRATION calibrationDefaults{};
    std::array<CHANNEL_SETTINGS, kMaxChannels> channelSettings{};
    std::array<CHANNEL_CALIBRATION, kMaxChannels> channelCalibration{};
};

// A command ready to frame: number, payload length and payload.
struct OutgoingCommand {
    uint8_t command = CMD_NONE;
    uint16_t length = 0;
    std::array<uint8_t, kMaxPayload> payload{};
    std::span<const uint8_t> Payload() const { return {payload.data(), length}; }
};

class CDevice {
public:
    explicit CDevice(INotifySink* mainFrame = nullptr);
    CDevice(INotifySink* mainFrame, CServiceLog& log);
    CDevice(const CDevice&) = delete;
    CDevice& operator=(const CDevice&) = delete;

    void SetNotifySink(INotifySink* mainFrame) { m_mainFrame.store(mainFrame, std::memory_order_release); }
    // The board's time zone, updated by every clock record it sends; what board times are
    // shown in.
    CTimeZone& TimeZone() { return m_timeZone; }
    const CTimeZone& TimeZone() const { return m_timeZone; }

    // ---- scheduler (communication thread) ----
    OutgoingCommand GetNextCommand() const;
    // Returns the command the response answers; 0 when it answers nothing or was too short
    // to decode (the link then reports its protocol error).
    uint8_t DecodeResponse(uint8_t type, std::span<const uint8_t> payload);
    void OnAcknowledge(uint8_t command);
    void OnRefused(uint8_t command, uint8_t errorCode);
    static uint8_t KeepAliveCommand(uint32_t deviceType);

    // ---- requests (any thread) ----
    void Reset();
    void RequestAllMainRecords();
    void RequestRead(uint8_t command);
    // Copies `record` into the outgoing copy of a write or action command and raises its flag.
    // CMD_SET_RELAYS takes the 9-byte system-relay form or the 4-byte relay-card form.
    // The request commands (CMD_MAIN_TEST, CMD_SENSOR_TEST, CMD_CALIBRATE) are queued instead while
    // one of them is still unanswered, so every request goes out, in the order it was written.
    // False when the size does not match the command.
    bool Write(uint8_t command, std::span<const uint8_t> record);
    template <class T>
        requires std::is_trivially_copyable_v<T>
    bool Write(uint8_t command, const T& record)
    {
        return Write(command, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&record), sizeof record));
    }
    bool SendDeviceAction(uint32_t code) { return Write(CMD_DEVICE_ACTION, code); }
    bool SendAlarmAction(uint32_t code) { return Write(CMD_ALARM_ACTION, code); }
    bool SendOperatingMode(const OPERATING_MODE& mode) { return Write(CMD_SET_OPERATING_MODE, mode); }
    void WriteChannelSettings(int channel, const CHANNEL_SETTINGS& record);
    void WriteChannelCalibration(int channel, const CHANNEL_CALIBRATION& record);
    void SetClockNow();
    // Starts asking the board to enter (1..10) or leave (0) a test mode. Nothing is raised until
    // the caller ticks the request; it then tells whether the board followed (TestModeRequest.h).
    [[nodiscard]] CTestModeRequest SetTestMode(uint32_t mode,
                                               CTestModeRequest::Clock::time_point now = CTestModeRequest::Clock::now())
    {
        return CTestModeRequest(*this, mode, now);
    }

    // ---- state (any thread) ----
    bool IsPending(uint8_t command) const;
    bool IsSystemRelaysPending() const { return Flag(kFlagSystemRelays); }
    bool IsRelaysPending() const { return Flag(kFlagRelays); }
    bool AnyWritePending() const;
    // The board's refusals (RSP_ERROR) of a command below 60 so far and the error code of the
    // last one. Counted before the command's flag drops: whoever noted the count before raising
    // the flag and sees the flag drop tells a refusal from an acknowledge.
    struct Refusals {
        uint32_t count = 0;
        uint8_t lastErrorCode = 0;
    };
    Refusals RefusalsOf(uint8_t command) const;
    int32_t ChannelSettingsState(int channel) const;
    int32_t ChannelCalibrationState(int channel) const;
    bool AllChannelsIdle() const;
    bool Identified() const { return m_identified.load(std::memory_order_acquire) != 0; }
    bool ServiceAccess() const { return m_serviceAccess.load(std::memory_order_acquire) != 0; }
    uint32_t DeviceType() const;
    uint8_t GetRunState() const;
    uint8_t GetTestState() const;

    // A whole copy of one incoming record: device.Read(&DeviceImage::mainStatus).
    template <class T> T Read(T DeviceImage::*member) const
    {
        std::lock_guard lock(m_imageMutex);
        return m_image.*member;
    }
    CHANNEL_SETTINGS ReadChannelSettings(int channel) const;
    CHANNEL_CALIBRATION ReadChannelCalibration(int channel) const;
    DeviceImage ReadImage() const;
    // The outgoing copy of a write command, as it was last written (tests, trace).
    std::vector<uint8_t> OutgoingRecord(uint8_t command) const;

private:
    // Flag slots: one per command number below 60, plus the relay card's 4-byte relay form.
    static constexpr int kFlagSystemRelays = CMD_SET_RELAYS;
    static constexpr int kFlagRelays = 60;
    static constexpr int kFlagCount = 61;

    // Commands whose every request counts ("backlight on" then "set level"; a calibration
    // started then stopped): a second request must not replace the first before it went out.
    static bool IsQueuedCommand(int slot);

    bool Flag(int slot) const { return m_flags[slot].load(std::memory_order_acquire) != 0; }
    void Raise(int slot) { m_flags[slot].store(1, std::memory_order_release); }
    void Clear(int slot) { m_flags[slot].store(0, std::memory_order_release); }
    void CopyOutgoing(int slot, const uint8_t* bytes, uint16_t size);
    void QueueRequest(int slot, std::span<const uint8_t> record);
    // The board answered the request in the outgoing copy: the next queued one takes its place.
    void AnswerRequest(int slot);
    bool FillCommand(int slot, uint8_t command, OutgoingCommand& out) const;
    // IDLE / WRITTEN / READ_PENDING -> READ_PENDING; a pending user write is never replaced.
    static void MarkChannelRead(std::atomic<int32_t>& state);
    static void MarkChannelIdle(std::atomic<int32_t>& state);
    void RequestCardRecords(uint32_t deviceType);
    void Notify(int64_t code);
    void ApplyOperatingModeRule(const STATUS_HEADER& header);
    uint8_t DecodeIdentity(std::span<const uint8_t> payload);
    uint8_t DecodeMainStatus(std::span<const uint8_t> payload);
    uint8_t DecodeRelayStatus(std::span<const uint8_t> payload);
    uint8_t DecodeSensorStatus(std::span<const uint8_t> payload);
    template <class T> bool Store(T DeviceImage::*member, std::span<const uint8_t> payload, T* copy = nullptr);

    std::atomic<INotifySink*> m_mainFrame{nullptr};
    CServiceLog& m_log;
    CTimeZone m_timeZone;

    std::atomic<int32_t> m_identified{0};
    std::atomic<int32_t> m_serviceAccess{0};
    std::array<std::atomic<int32_t>, kFlagCount> m_flags{};
    std::array<std::atomic<uint32_t>, kFlagCount> m_refusalCount{};
    std::array<std::atomic<uint8_t>, kFlagCount> m_lastErrorCode{};
    std::array<std::atomic<int32_t>, kMaxChannels> m_channelSettingsState{};
    std::array<std::atomic<int32_t>, kMaxChannels> m_channelCalibrationState{};

    mutable std::mutex m_imageMutex; // guards m_image and the outgoing copies
    DeviceImage m_image;
    std::array<std::array<uint8_t, sizeof(CALIBRATION_COMMAND)>, kFlagCount> m_outgoing{};
    std::array<uint16_t, kFlagCount> m_outgoingSize{};
    // Requests of a queued command written while an earlier one was unanswered; the next goes
    // into the outgoing copy when the board answers the one before.
    std::array<std::deque<std::vector<uint8_t>>, kFlagCount> m_queued{};
    std::array<CHANNEL_SETTINGS, kMaxChannels> m_outgoingChannelSettings{};
    std::array<CHANNEL_CALIBRATION, kMaxChannels> m_outgoingChannelCalibration{};
};
