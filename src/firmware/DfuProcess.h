#pragma once
// The main board's firmware process over its DFU boot loader: one operation at a time (erase
// the whole flash, upgrade, verify, read or write the PCB serial number), run as a step machine
// on a worker thread with a 20 ms tick and reported as WM_FIRMWARE_NOTIFY.
//
// It is the hardware poller's connection in its DFU mode.
//
// Threads: the poller starts and stops the worker; the UI thread loads files, builds the erase
// list, fills the serial record and starts or cancels operations. The UI side changes the
// shared operation data only while no operation runs (each call refuses otherwise), and the
// worker reads it only while one runs.
#include <atomic>
#include <chrono>
#include <memory>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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

enum DfuOperation : uint32_t {
    DFU_OPERATION_NONE = 0,
    DFU_OPERATION_ERASE = 1,
    DFU_OPERATION_UPGRADE = 2,
    DFU_OPERATION_VERIFY = 3,
    DFU_OPERATION_WRITE_SERIAL = 4,
    DFU_OPERATION_READ_SERIAL = 5,
};

// The pacing of the worker. Tests shorten it; the defaults are the boot loader's.
struct DfuTiming {
    std::chrono::milliseconds tick{20};
    // The whole-flash erase gives the boot loader this long before its status is asked again.
    std::chrono::milliseconds eraseTickSleep{250};
    uint32_t eraseSleepTicks = 55;
    std::chrono::milliseconds massEraseLimit{120000};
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
    // failed. A worker that does not end in time leaves the state LINK_FAILED with "WAIT_TIMEOUT".
    void Stop() override;
    // The DFU process has no lighter recovery than a fresh worker, which opens the device again.
    void Reset() override { Restart(); }
    void Restart() override;
    // LINK_CLOSED, LINK_COMMUNICATING, LINK_FAILED (a stop that timed out) or
    // LINK_ERROR_AFTER_CONTACT (the device or the tick failed).
    int32_t State() const override { return m_link.State(); }
    std::string FailureText() const override { return m_link.FailureText(); }

    // ---- the UI thread ----
    // The main-board load of a DfuSe file; false with the text to show.
    bool LoadFile(const std::string& path, const std::string& fileTitle, std::string& error);
    bool BuildEraseList();
    bool SetSerialToWrite(const PCB_SERIAL_NUMBER& record);
    // Refused (false) while an operation runs.
    bool StartOperation(uint32_t operation, uint32_t totalSteps);
    // Ends an upgrade or verify at its next step.
    void Cancel() { m_cancel.store(true); }
    bool Busy() const { return m_busy.load(); }

    // Valid while no operation runs.
    const std::vector<uint32_t>& EraseList() const { return m_eraseList; }
    uint32_t TotalBlocks() const { return m_firmware.m_totalBlocks; }
    const std::string& FilePath() const { return m_filePath; }
    const std::string& FileTitle() const { return m_fileTitle; }
    const std::string& FailureDetail() const { return m_failureDetail; }
    bool SerialBlank() const { return m_serialBlank; }
    const PCB_SERIAL_NUMBER& SerialRead() const { return m_serialRead; }

    // The device as last opened; any thread.
    uint16_t TransferSize() const;
    std::vector<DFU_MAP> MemoryMap() const;

private:
    using Clock = std::chrono::steady_clock;

    void ThreadProc();
    // Arms the tick and opens the device; false when the tick cannot run.
    bool Opening();
    void SetError(const std::string& text, int error);
    void Step();
    void StepStart();
    void StepMassErase();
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
    bool GetStatus(DFU_STATUS& status);
    bool Request(bool deviceToHost, uint8_t request, uint16_t value, std::span<uint8_t> data);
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

    std::string m_filePath, m_fileTitle;
    std::string m_devicePath;
    CSTDevice m_device;

    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_cancel{false};
    std::atomic<uint32_t> m_operation{DFU_OPERATION_NONE};
    std::atomic<uint32_t> m_step{0};
    bool m_serialBlank = false;
    PCB_SERIAL_NUMBER m_serialRead{};
    PCB_SERIAL_NUMBER m_serialToWrite{};
    uint32_t m_totalSteps = 0;
    uint32_t m_eraseTicks = 0;
    Clock::time_point m_eraseStarted{}, m_erasePollAt{};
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
