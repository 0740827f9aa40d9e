#pragma once
// CDfuProcess: the main board's firmware process over its DFU boot loader. One operation at a
// time (erase the whole flash, upgrade, verify, read or write the PCB serial number) runs as a
// step machine on a worker thread with a 20 ms tick (an upgrade's or verify's transfers follow
// each other as soon as the device's poll time-out allows); each operation loads its file, works out
// its own progress steps and reports itself as WM_FIRMWARE_NOTIFY codes (base/NotifyCodes.h,
// read by firmware/FirmwareNotice.h). Every operation that starts ends with exactly one end
// code: finished, canceled or failed. The process is the hardware poller's connection in its
// DFU mode.
//
// Threads: the poller starts and stops the worker through IConnection; the UI thread (or
// olvane-cli) starts operations and cancels them. A start changes the shared operation data
// only while no operation runs (it refuses otherwise), and the worker reads it only while one
// runs.
//
//   CDfuProcess dfu(sink, transport);
//   dfu.SetTarget("DFU in FS Mode (1-4)", "/dev/bus/usb/001/007");
//   dfu.Start();                         // wait for LINK_COMMUNICATING
//   dfu.StartUpgrade("main.dfu");        // then codes 2, 7..., 8..., 9..., 13
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/EventFd.h"
#include "base/LinkThread.h"
#include "base/NotifySink.h"
#include "base/TickTimer.h"
#include "firmware/FirmwareElement.h"
#include "firmware/FirmwareLoad.h"
#include "firmware/PcbSerialNumber.h"
#include "firmware/STDevice.h"
#include "links/Connection.h"
#include "links/LinkStatus.h"

// The pacing of the worker. Tests shorten it; the defaults are the boot loader's.
struct DfuTiming {
    std::chrono::milliseconds tick{20};
    // The whole-flash erase gives the boot loader this long before its status is asked again.
    std::chrono::milliseconds eraseTickSleep{250};
    uint32_t eraseSleepTicks = 55;
    std::chrono::milliseconds massEraseLimit{120000};
    // A boot loader erasing its whole flash may not answer DFU_GETSTATUS at all; polls that keep
    // failing are asked again on the following ticks for this long, well above the longest
    // whole-flash erase, before the erase ends as failed.
    std::chrono::milliseconds statusRetryLimit{60000};
    std::chrono::milliseconds verifyEndSleep{500};
    // The longest any one command may keep the device busy (a 128 KB sector erase takes ~2 s).
    std::chrono::milliseconds commandLimit{20000};
    // DFU_CLRSTATUS rounds allowed to bring the device back to dfuIDLE.
    int idleAttempts = 8;
};

class CDfuProcess final : public IConnection {
public:
    static constexpr int kStopWaitMs = 1000;

    // Every device path is opened through `transport`, which must outlive the process.
    CDfuProcess(INotifySink& notify, IDfuTransport& transport, DfuTiming timing = {});
    // The same through a transport the process owns.
    CDfuProcess(INotifySink& notify, std::unique_ptr<IDfuTransport> transport, DfuTiming timing = {});
    ~CDfuProcess() override;
    CDfuProcess(const CDfuProcess&) = delete;
    CDfuProcess& operator=(const CDfuProcess&) = delete;

    // ---- the poller (IConnection) ----
    // `node` is the device path the transport opens.
    void SetTarget(const std::string& name, const std::string& node) override;
    // Starts the worker, which opens the device. A worker left over from a stop that timed out is
    // never doubled: a new one starts only once the old one has ended.
    void Start() override;
    // Stops the worker and waits up to kStopWaitMs for it; an operation still running ends as
    // failed. A worker that does not end in time leaves the state LINK_ERROR_AFTER_CONTACT with
    // "WAIT_TIMEOUT" and the system's message for a time-out.
    void Stop() override;
    // The DFU process has no lighter recovery than a fresh worker, which opens the device again.
    void Reset() override { Restart(); }
    void Restart() override;
    // LINK_CLOSED, LINK_COMMUNICATING or LINK_ERROR_AFTER_CONTACT (the device or the tick
    // failed, or a stop timed out).
    int32_t State() const override { return m_link.State(); }
    std::string FailureText() const override { return m_link.FailureText(); }

    // ---- the main frame, olvane-cli ----
    // Each refuses, with the reason and nothing started, while the worker is not running or
    // another operation runs; an upgrade or verify also when its file does not load (the
    // main-board load of the DfuSe file, for the transfer size of the open device).
    std::optional<CError> StartUpgrade(const std::string& path);
    std::optional<CError> StartVerify(const std::string& path);
    std::optional<CError> StartErase();
    // The PCB serial number record: read it, or write `record` if the board's reads back blank.
    std::optional<CError> StartReadSerial();
    std::optional<CError> StartWriteSerial(const PCB_SERIAL_NUMBER& record);
    // Ends an upgrade or verify at its next step.
    void Cancel() { m_cancel.store(true); }
    // True from a successful Start... until the operation's end code has been posted.
    bool Busy() const { return m_busy.load(); }

    // Valid while no operation runs.
    const std::string& FileTitle() const { return m_fileTitle; }
    const std::string& FailureDetail() const { return m_failureDetail; }
    bool SerialBlank() const { return m_serialBlank; }
    const PCB_SERIAL_NUMBER& SerialRead() const { return m_serialRead; }

    // The device as last opened; any thread.
    uint16_t TransferSize() const;
    std::vector<DFU_MAP> MemoryMap() const;

private:
    enum Operation : uint32_t {
        OP_NONE = 0,
        OP_ERASE = 1,
        OP_UPGRADE = 2,
        OP_VERIFY = 3,
        OP_WRITE_SERIAL = 4,
        OP_READ_SERIAL = 5,
    };
    // The step machine's steps, keeping their historic numbers.
    enum Step : uint32_t {
        STEP_IDLE = 0,
        STEP_START = 1,
        STEP_MASS_ERASE = 2,
        STEP_SECTOR_ERASE = 3,
        STEP_WRITE = 5,
        STEP_VERIFY = 6,
        STEP_SERIAL_READ = 9,
        STEP_SERIAL_WRITE = 10,
        STEP_FINISH = 12,
    };
    // The memory every operation works on: the internal flash, the DFU interface's first.
    static constexpr uint8_t kFlashAlternateSetting = 0;
    // The progress a whole-flash erase announces: it takes about 57 ticks of 250 ms.
    static constexpr uint32_t kMassEraseSteps = 60;
    using Clock = std::chrono::steady_clock;

    // The file of an upgrade or verify; the error when it does not load or an operation runs.
    CResult<MainBoardFirmware> Load(const std::string& path) const;
    // Starts `operation` once the process is free: `take` then moves its data in.
    std::optional<CError> Submit(Operation operation, uint32_t totalSteps, const std::function<void()>& take = {});

    void ThreadProc();
    // Arms the tick and opens the device; false when the tick cannot run.
    bool Opening();
    void SetError(const std::string& text, int error);
    void Step();
    // True while the step in hand is one of an upgrade's or verify's transfers (sector erase,
    // write, verify), which follow each other as fast as the device allows instead of one a tick.
    bool Streaming() const;
    void StepStart();
    void StepMassErase();
    // The first tick of a whole-flash erase: the command, and the status that it is running.
    void BeginMassErase();
    void StepSectorErase();
    void StepWrite();
    void StepVerify();
    void StepSerialRead();
    void StepSerialWrite();

    // A start code carries the file title, an end code the failure detail.
    void Post(int64_t code, int64_t lParam, std::string text = {});
    void End(int64_t result);
    bool Failed(std::string detail = {});
    bool CancelCheck();

    // Waits on the stop event only; false when the worker is being stopped.
    bool Pause(std::chrono::milliseconds duration);
    // A transfer that fails leaves the transport's reason as the failure detail.
    bool GetStatus(DFU_STATUS& status);
    bool Request(bool deviceToHost, uint8_t request, uint16_t value, std::span<uint8_t> data);
    bool TransferFailed();
    // DFU_CLRSTATUS, whose refusal by the device is no failure.
    void ClearStatus();
    bool DeviceError(const DFU_STATUS& status);
    bool WaitWhileBusy(DFU_STATUS& status, Clock::time_point deadline);
    // From `known`, the status just read, when there is one.
    bool ReturnToIdle(const DFU_STATUS* known = nullptr);
    bool SetAddressPointer(uint32_t address);
    bool DownloadDone();
    // Reads the status into `status`; true when it is in `state`.
    bool ExpectState(uint8_t state, DFU_STATUS& status);
    bool CurrentBlock(uint32_t& address, uint32_t& length);
    // Points the device at the block in hand, checks cancel and announces the block with `code`;
    // false when the operation has ended.
    bool BeginBlock(int64_t code, uint32_t address);

    INotifySink& m_notify;
    const DfuTiming m_timing;
    std::unique_ptr<IDfuTransport> m_ownedTransport; // when the process owns its transport
    CLinkStatus m_link;

    std::string m_fileTitle;
    std::string m_devicePath;
    CSTDevice m_device;

    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_cancel{false};
    std::atomic<uint32_t> m_operation{OP_NONE};
    std::atomic<uint32_t> m_step{STEP_IDLE};
    bool m_serialBlank = false;
    PCB_SERIAL_NUMBER m_serialRead{};
    PCB_SERIAL_NUMBER m_serialToWrite{};
    uint32_t m_totalSteps = 0;
    uint32_t m_eraseTicks = 0;
    Clock::time_point m_eraseStarted{}, m_erasePollAt{};
    std::optional<Clock::time_point> m_statusFailingSince; // unanswered status polls since then
    std::vector<uint32_t> m_eraseList;
    std::size_t m_eraseIndex = 0;
    MainBoardFirmware m_firmware; // elements, block count and directory of the loaded file
    std::size_t m_elementIndex = 0;
    uint32_t m_blockIndex = 0;
    uint32_t m_currentAddress = 0;
    std::vector<uint8_t> m_verifyBuffer;
    std::string m_failureDetail;

    // The transfer size and map published by the worker when it opens the device.
    mutable std::mutex m_publishedMutex;
    uint16_t m_publishedTransferSize = 0;
    std::vector<DFU_MAP> m_publishedMap;

    std::mutex m_workerMutex; // orders starting an operation against the worker's end
    bool m_workerRunning = false;
    CEventFd m_wakeEvent;
    CTickTimer m_timer;
    CLinkThread m_thread; // last: its end waits for the worker before anything else goes
};

// The sectors an upgrade of `firmware` erases, from the first memory of `map`: in sector order,
// a sector holding the file's directory address, and a sector that an element overlaps (a
// sector can be named twice). Sectors outside the image keep their contents, so the serial
// number record survives an upgrade whose image does not reach it.
std::vector<uint32_t> DfuEraseList(const std::vector<DFU_MAP>& map, const MainBoardFirmware& firmware);
