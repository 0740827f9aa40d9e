#pragma once
// CSerialBootProcess: a relay or sensor card's ROM boot loader on the card's own serial port
// (115200 baud, 8E1). It synchronises with the boot loader and identifies it, keeps it awake
// with a harmless command, and on request erases the whole flash, upgrades (erase the pages the
// image covers, write, verify) or verifies the flash against a DfuSe file loaded for the card.
// Progress goes to the main frame as WM_FIRMWARE_NOTIFY codes (base/NotifyCodes.h, read by
// firmware/FirmwareNotice.h); every operation that starts ends with exactly one end code:
// finished, canceled or failed.
//
// Threads: the worker owns the port. It waits in one poll() on its stop, resynchronise and
// request eventfds, a 20 ms timerfd and the port (stop before resynchronise before the port
// before the tick before a request). The tick paces synchronisation and the idle keep-alive;
// inside an operation each exchange starts as soon as the previous one has completed, so an
// upgrade runs at the speed of the line. The process is the hardware poller's connection in its
// serial boot-loader mode: the poller drives it through IConnection; the UI thread
// (or olvane-cli) identifies the card through Identity(), starts operations and cancels them.
//
//   CSerialBootProcess boot(&sink);
//   boot.SetTarget("USB Serial Port (ttyUSB0)", "/dev/ttyUSB0");
//   boot.Start();                              // wait until Identified()
//   boot.StartUpgrade("card.dfu");             // then codes 4, 11, 12..., 13..., 18
#include <atomic>
#include <chrono>
#include <cstdint>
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
#include "links/Connection.h"
#include "links/LinkStatus.h"
#include "links/SerialPort.h"

// What the identification found.
struct SERIAL_BOOT_IDENTITY {
    uint8_t m_version = 0; // from Get: major in the high nibble, minor in the low one
    uint8_t m_loaderMajor = 0;
    uint8_t m_loaderMinor = 0;
    uint8_t m_eraseCommand = 0; // 0x43 Erase or 0x44 Extended Erase
    uint8_t m_getVersion = 0;   // from Get Version, refreshed by every keep-alive
    uint8_t m_optionByte1 = 0;
    uint8_t m_optionByte2 = 0;
    uint16_t m_productId = 0;
    uint32_t m_cardType = 0; // DeviceType; 0 when the product ID is no known card's
    uint32_t m_pageSize = 0;
};

class CSerialBootProcess final : public IConnection {
public:
    static constexpr int kTickMs = 20;
    static constexpr int kSettleMs = 100;   // before and after every purge of the port
    static constexpr int kStopWaitMs = 3000; // how long Stop waits for the worker
    static constexpr int kReadConstantMs = 2000;
    static constexpr int kReadIntervalMs = 1000; // the most silence between two bytes of a reply
    static constexpr uint32_t kBaud = 115200;
    // One character is a start bit, 8 data bits and a stop bit as the time-outs count it.
    static constexpr double kCharTimeMs = 10.0 / kBaud * 1000.0;
    static constexpr double kReadPerByteMs = static_cast<int>(kCharTimeMs) + 0.999;
    static constexpr int kWriteConstantMs = 5000;
    // A page erase takes up to 40 ms on the cards' flash: a long page list gets that much more.
    static constexpr int kErasePageMs = 40;
    static constexpr int kSyncRetries = 2;

    explicit CSerialBootProcess(INotifySink* notifyWnd);
    ~CSerialBootProcess() override; // stops the worker
    CSerialBootProcess(const CSerialBootProcess&) = delete;
    CSerialBootProcess& operator=(const CSerialBootProcess&) = delete;

    // ---- the poller ----
    // The entry to serve: the name shown in the device list and the device node discovery
    // mapped it to. An empty node is refused: state LINK_FAILED, "%s is not a COM port".
    void SetTarget(const std::string& name, const std::string& node) override;
    // Starts the worker. A worker left over from a stop that timed out is never doubled: a new
    // one starts only once the old one has ended.
    void Start() override;
    // Ends the worker, waiting for it at most 3000 ms; on a time-out the state
    // becomes LINK_FAILED with "Bootloader WAIT_TIMEOUT". An operation in hand ends canceled.
    void Stop() override;
    // Resynchronise after a protocol error (LINK_ERROR_BEFORE_CONTACT / _AFTER_CONTACT).
    void Reset() override;
    // A fresh worker after a system failure (LINK_FAILED).
    void Restart() override;
    int32_t State() const override { return m_link.State(); }
    std::string FailureText() const override { return m_link.FailureText(); }

    // ---- the main frame, the progress dialog, olvane-cli ----
    // True from a good Get ID until the next resynchronisation.
    bool Identified() const override { return m_identified.load(std::memory_order_acquire); }
    SERIAL_BOOT_IDENTITY Identity() const;
    uint32_t CardType() const { return m_cardType.load(std::memory_order_acquire); }
    // True from a successful Start... until the operation's end code has been posted.
    bool Busy() const { return m_busy.load(std::memory_order_acquire); }
    // Each refuses, with the reason and nothing started, while the boot loader is not
    // identified or another operation runs; an upgrade or verify also when the file holds no
    // target for the card (LoadCardFirmware) or no firmware bytes in it.
    std::optional<CError> StartErase();
    std::optional<CError> StartUpgrade(const std::string& path);
    std::optional<CError> StartVerify(const std::string& path);
    // The operation stops before its next exchange and ends canceled.
    void Cancel() { m_cancel.store(true, std::memory_order_release); }
    // The loaded file's name without folder and extension (captions "Upgrading %s").
    std::string FileTitle() const;
    // The detail of the last failed operation (also carried in its end notification's text).
    std::string FailureDetail() const;

private:
    enum Operation : int { OP_NONE = 0, OP_ERASE = 2, OP_UPGRADE = 3, OP_VERIFY = 4 };
    enum Step : int {
        STEP_SYNC = 0,
        STEP_IDLE = 1,
        STEP_ERASE_ALL = 2,
        STEP_ERASE_FOR_UPGRADE = 3,
        STEP_WRITE = 6,
        STEP_VERIFY = 8,
    };
    enum IoState : int { IO_IDLE = 0, IO_WRITING = 1, IO_READING = 2, IO_HALTED = 3 };
    using Clock = std::chrono::steady_clock;

    struct Request {
        int operation = OP_NONE;
        std::vector<FIRMWARE_ELEMENT> elements;
        std::vector<uint16_t> pages; // upgrade with Extended Erase: the pages its image covers
        uint32_t totalSteps = 0;
    };

    std::optional<CError> Ready() const;
    std::optional<CError> Submit(Request request, const std::string& fileTitle);
    // The card's elements of the file; the error when the process is not ready or the file
    // holds nothing for the card.
    CResult<std::vector<FIRMWARE_ELEMENT>> LoadFor(const std::string& path) const;

    // ---- worker ----
    void ThreadProc();
    void EventLoop();
    bool Settle(); // cancel the tick, wait, purge, wait; false when stop was asked for meanwhile
    bool Pause(int ms); // false when stop was asked for meanwhile
    void BeginSync();
    void Resynchronise();
    void Tick();
    void TakeRequest();
    void RunStep();
    void Send(std::vector<uint8_t> frame, std::size_t expected, int timeLimitMs = 0);
    void ReadReply(short events);
    void OnReply();
    void OnTimeout();
    void OnSyncReply();
    void OnEraseReply();
    void OnWriteReply();
    void OnVerifyReply();
    bool CancelCheck();
    void SendBlockCommand(uint8_t command, int64_t notifyCode);
    void AdvanceBlock();
    void RewindBlocks();
    int64_t EndCode() const;
    void EndOperation(int64_t result, const std::string& detail = {});
    void DropRequest();
    void SetError(const std::string& text, int error);
    void SetProtocolError(const std::string& text);
    void Fail(int32_t state, const std::string& text);
    void Post(int64_t code, int64_t lParam, std::string text = {});
    void StoreIdentity(const SERIAL_BOOT_IDENTITY& identity);

    INotifySink* m_notifyWnd;

    // Kernel objects, made once with the process; the worker's stop and exit events are its
    // thread's.
    CEventFd m_resyncEvent;
    CEventFd m_requestEvent;
    CTickTimer m_timer;
    CLinkThread m_thread;

    // Set by the poller before Start.
    std::string m_portName;
    std::string m_devicePath;

    CLinkStatus m_link;
    std::atomic<bool> m_identified{false};
    std::atomic<uint32_t> m_cardType{0};
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_cancel{false};

    mutable std::mutex m_mutex; // the failure detail, the identity, the file title and the request
    std::string m_failureDetail;
    std::string m_fileTitle;
    SERIAL_BOOT_IDENTITY m_identity;
    bool m_requestPending = false;
    Request m_request;

    // Worker only.
    CSerialPort m_port;
    int m_step = STEP_SYNC;
    int m_syncStep = 0;
    int m_eraseStep = 0;
    int m_writeStep = 0;
    int m_verifyStep = 0;
    int m_syncRetries = 0;
    int m_operation = OP_NONE;
    int m_io = IO_IDLE;
    SERIAL_BOOT_IDENTITY m_found;
    std::vector<uint8_t> m_rxBuffer;
    std::size_t m_expectedLength = 0;
    Clock::time_point m_replyDeadline;
    Clock::time_point m_intervalDeadline;
    std::vector<FIRMWARE_ELEMENT> m_elements;
    std::vector<uint16_t> m_erasePages;
    std::size_t m_elementIndex = 0;
    std::size_t m_elementOffset = 0;
    uint32_t m_currentAddress = 0;
    std::size_t m_blockLength = 0;
};
