/*
 * Runs the main board's DfuSe operations (mass erase, upgrade, verify, and serial number read and
 * write) on a worker thread, one step per timer tick, or back to back while blocks stream. On the
 * UI thread, a Start method loads and checks any firmware and then calls Submit, which claims the
 * busy flag under the worker mutex, hands over the operation's data and wakes the worker at
 * STEP_START. The worker's Step dispatches on m_step; each step either moves m_step on or calls
 * End, which resets the step, the operation and the busy flag and posts the end notification. The
 * transfer size and memory map that the UI thread reads are copied under m_publishedMutex whenever
 * the worker opens.
 */
#include "firmware/DfuProcess.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <poll.h>

namespace {

constexpr const char* kTimeoutText = "Time-out waiting for the device.";
constexpr const char* kClosedText = "DFU connection closed.";
constexpr const char* kBusyText = "A firmware operation is running.";
constexpr const char* kNotReadyText = "The main board's boot loader is not ready.";

// The name of a file without its folder and extension ("Upgrading %s").
std::string FileTitleOf(const std::string& path) { return std::filesystem::path(path).stem().string(); }

// A DfuSe command with its address, little-endian.
std::array<uint8_t, 5> DfuseCommand(uint8_t command, uint32_t address)
{
    // Example: command 0x21 with address 0x08004000 gives the bytes 21 00 40 00 08.
    return {command, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
            static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 24)};
}

std::string Hex8(uint32_t address)
{
    char text[16];
    // Eight upper-case hex digits followed by H, as in 08004000H, for failure texts.
    std::snprintf(text, sizeof text, "%08XH", address);
    return text;
}

} // namespace

CDfuProcess::CDfuProcess(INotifySink& notify, IDfuTransport& transport, DfuTiming timing)
    : m_notify(notify), m_timing(timing), m_device(transport)
{
}

// This form keeps the transport itself; the other borrows one that the caller must keep alive for
// the process's lifetime.
CDfuProcess::CDfuProcess(INotifySink& notify, std::unique_ptr<IDfuTransport> transport, DfuTiming timing)
    : m_notify(notify), m_timing(timing), m_ownedTransport(std::move(transport)), m_device(*m_ownedTransport)
{
}

CDfuProcess::~CDfuProcess()
{
    // The worker uses every member: it must have ended before any of them goes.
    m_thread.Stop(-1);
}

// ---- the poller's side ----

void CDfuProcess::SetTarget(const std::string&, const std::string& node)
{
    // Only stored here; the worker hands it to the device when it next opens.
    m_devicePath = node;
}

void CDfuProcess::Start()
{
    m_thread.Start([this] { ThreadProc(); });
}

void CDfuProcess::Stop()
{
    // A transfer to a hung device must not hold up the poller: the worker is left to end by
    // itself, and the link thread never starts a second one while it runs.
    if (!m_thread.Stop(kStopWaitMs))
        SetError("WAIT_TIMEOUT", ETIMEDOUT);
}

void CDfuProcess::Restart()
{
    Stop();
    Start();
}

void CDfuProcess::SetError(const std::string& text, int error)
{
    // The text is the caller's label followed by the system's description of the error number, as
    // "WAIT_TIMEOUT: " plus the text for ETIMEDOUT.
    m_link.Fail(text + ": " + std::strerror(error), LINK_ERROR_AFTER_CONTACT);
}

uint16_t CDfuProcess::TransferSize() const
{
    // The same mutex guards Opening's writes, since the UI thread may call this while a worker is
    // opening the device.
    std::lock_guard lock(m_publishedMutex);
    return m_publishedTransferSize;
}

std::vector<DFU_MAP> CDfuProcess::MemoryMap() const
{
    std::lock_guard lock(m_publishedMutex);
    return m_publishedMap;
}

// ---- the UI thread's side ----

CResult<MainBoardFirmware> CDfuProcess::Load(const std::string& path) const
{
    // Checked first, so a busy process never reads a file for nothing.
    if (Busy())
        return CError(kBusyText);
    MainBoardFirmware firmware;
    std::string error;
    // The loader is given the transfer size the worker last published.
    if (!LoadMainBoardFirmware(path, TransferSize(), firmware, error))
        return CError(error);
    return firmware;
}

std::optional<CError> CDfuProcess::StartUpgrade(const std::string& path)
{
    CResult<MainBoardFirmware> firmware = Load(path);
    if (!firmware)
        return std::move(firmware.Error());
    // Sectors are picked from the memory map as last published; an empty map gives an empty list,
    // so no sector is erased before writing.
    std::vector<uint32_t> eraseList = DfuEraseList(MemoryMap(), *firmware);
    // One step per erased sector plus two per block, one for writing it and one for verifying it:
    // 3 sectors and 10 blocks give 23. The sum is formed in 64 bits before it is narrowed.
    const auto steps = static_cast<uint32_t>(eraseList.size() + 2 * uint64_t{firmware->m_totalBlocks});
    // The lambda runs inside Submit only after the busy flag is won, so a refused submission
    // leaves the running operation's firmware and erase list untouched; it moves out of the locals
    // it captures by reference.
    return Submit(OP_UPGRADE, steps, [&] {
        m_fileTitle = FileTitleOf(path);
        m_firmware = std::move(*firmware);
        m_eraseList = std::move(eraseList);
    });
}

std::optional<CError> CDfuProcess::StartVerify(const std::string& path)
{
    CResult<MainBoardFirmware> firmware = Load(path);
    if (!firmware)
        return std::move(firmware.Error());
    // One step per block, each block being read back once.
    const uint32_t steps = firmware->m_totalBlocks;
    return Submit(OP_VERIFY, steps, [&] {
        m_fileTitle = FileTitleOf(path);
        m_firmware = std::move(*firmware);
    });
}

// A mass erase reports progress against the fixed kMassEraseSteps.
std::optional<CError> CDfuProcess::StartErase() { return Submit(OP_ERASE, kMassEraseSteps); }

std::optional<CError> CDfuProcess::StartReadSerial() { return Submit(OP_READ_SERIAL, 0); }

std::optional<CError> CDfuProcess::StartWriteSerial(const PCB_SERIAL_NUMBER& record)
{
    // The record is copied in under the worker mutex; StepSerialWrite later sends its bytes.
    return Submit(OP_WRITE_SERIAL, 0, [&] { m_serialToWrite = record; });
}

std::optional<CError> CDfuProcess::Submit(Operation operation, uint32_t totalSteps, const std::function<void()>& take)
{
    // Without a worker to run it, an operation would never end.
    std::lock_guard lock(m_workerMutex);
    if (!m_workerRunning)
        return CError(kNotReadyText);
    bool idle = false;
    // Only one caller can turn the flag from false to true; End turns it back.
    if (!m_busy.compare_exchange_strong(idle, true))
        return CError(kBusyText);
    if (take)
        take();
    // Every per-operation counter is reset here, before the worker is woken.
    m_failureDetail.clear();
    m_cancel.store(false);
    m_operation.store(operation);
    m_totalSteps = totalSteps;
    m_eraseTicks = 0;
    m_eraseIndex = 0;
    m_elementIndex = 0;
    m_blockIndex = 0;
    // Stored last, with release order, so a worker whose acquire load in Step sees STEP_START also
    // sees every field set above.
    m_step.store(STEP_START, std::memory_order_release);
    // With a working timer the wake only ends the worker's current wait; the next tick then runs
    // STEP_START.
    m_wakeEvent.Set();
    return std::nullopt;
}

std::vector<uint32_t> DfuEraseList(const std::vector<DFU_MAP>& map, const MainBoardFirmware& firmware)
{
    std::vector<uint32_t> eraseList;
    if (map.empty())
        return eraseList;
    // Only the first memory map entry's sectors are considered; a sector is listed when it holds
    // the firmware's directory address or meets any element that has data.
    for (const DFU_MAP_SECTOR& sector : map.front().m_sectors) {
        const uint64_t start = sector.m_startAddress;
        // Bounds are kept in 64 bits, so a range ending at the top of the 32-bit space does not
        // wrap.
        const uint64_t end = start + sector.m_sectorSize - 1;
        if (firmware.m_directoryAddress && *firmware.m_directoryAddress >= start &&
            *firmware.m_directoryAddress <= end)
            eraseList.push_back(sector.m_startAddress);
        for (const FIRMWARE_ELEMENT& element : firmware.m_elements) {
            if (element.m_size == 0)
                continue;
            const uint64_t first = element.m_address;
            const uint64_t last = first + element.m_size - 1;
            // Together the four tests hold when the two inclusive ranges meet. Example: a sector
            // at 0x08004000 of size 0x4000 ends at 0x08007FFF; an element at 0x08007F00 of 0x200
            // bytes ends at 0x080080FF, so its first byte falls inside and the sector is listed.
            if ((first >= start && first <= end) || (last >= start && last <= end) ||
                (start >= first && start <= last) || (end >= first && end <= last)) {
                eraseList.push_back(sector.m_startAddress);
                // One overlapping element is enough; the remaining elements are not tested for
                // this sector.
                break;
            }
        }
    }
    return eraseList;
}

// ---- the worker ----

void CDfuProcess::ThreadProc()
{
    {
        // Set first, so Submit accepts operations from here on.
        std::lock_guard lock(m_workerMutex);
        m_workerRunning = true;
    }
    // False when the events or the timer could not be set up; the loop still runs, so stop is
    // served and submitted operations are failed.
    const bool ticking = Opening();
    bool running = true;
    while (running) {
        CEventFd& stop = m_thread.StopEvent();
        // The order matters: stop is tested before wake and wake before the timer, and only one of
        // them is handled per pass.
        pollfd fds[] = {{stop.Fd(), POLLIN, 0}, {m_wakeEvent.Fd(), POLLIN, 0}, {m_timer.Fd(), POLLIN, 0}};
        // Each step of a transfer has already waited the device's poll time-out, so the next one
        // may go at once; the stop and wake events are still looked at first, between steps.
        const bool streaming = ticking && Streaming();
        const int ready = ::poll(fds, 3, streaming ? 0 : -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            SetError("poll", errno);
            break;
        }
        // Only a zero time-out, that is a streaming step, lets poll return with no event ready.
        if (ready == 0) {
            Step();
        } else if (fds[0].revents & POLLIN) {
            stop.Clear();
            running = false;
        } else if (fds[1].revents & POLLIN) {
            m_wakeEvent.Clear();
            // Without ticks no step would ever run, so an operation submitted to a worker without
            // a timer fails at once with FailureText().
            if (!ticking && m_step.load() != STEP_IDLE) {
                m_failureDetail = FailureText();
                End(FIRMWARE_END_FAILED);
            }
        } else if (fds[2].revents & POLLIN) {
            m_timer.Clear();
            Step();
        }
    }
    {
        // Held by the worker mutex, so no Submit can slip in between clearing m_workerRunning and
        // ending the running operation.
        std::lock_guard lock(m_workerMutex);
        m_workerRunning = false;
        if (m_step.load() != STEP_IDLE) {
            m_failureDetail = kClosedText;
            End(FIRMWARE_END_FAILED);
        }
    }
    // The device is closed and the link marked closed only after any running operation's end has
    // been posted.
    m_timer.Cancel();
    m_wakeEvent.Clear();
    m_device.Close();
    m_link.SetState(LINK_CLOSED);
}

bool CDfuProcess::Opening()
{
    // Without valid stop and wake events the worker could be neither stopped nor woken.
    if (!m_thread.StopEvent().Valid() || !m_wakeEvent.Valid()) {
        SetError("SetWaitableTimer Failed", EMFILE);
        return false;
    }
    // First tick after 1 ms, then every tick.
    if (!m_timer.Arm(1, static_cast<int>(m_timing.tick.count()))) {
        SetError("SetWaitableTimer Failed", errno);
        return false;
    }
    // A device that is already open is kept as it is, with the map and alternate setting from its
    // earlier opening.
    m_device.SetDevicePath(m_devicePath);
    bool opened = m_device.IsOpen();
    if (!opened) {
        opened = m_device.Open();
        if (opened)
            m_device.BuildMemoryMap(); // a map it cannot finish stays as far as it got
        // The interface keeps whatever alternate setting an earlier host chose: without the
        // internal flash's own, an erase or write could reach another memory.
        if (opened && !m_device.SelectAlternateSetting(kFlashAlternateSetting)) {
            m_device.Close();
            opened = false;
        }
    }
    {
        std::lock_guard lock(m_publishedMutex);
        // Published whether or not opening succeeded.
        m_publishedTransferSize = m_device.TransferSize();
        m_publishedMap = m_device.MemoryMap();
    }
    // Verification reads at most one transfer into this buffer, and StepVerify refuses any longer
    // block.
    m_verifyBuffer.assign(m_device.TransferSize(), 0);
    if (!opened) {
        m_link.Fail("Failed to open DFU device.", LINK_ERROR_AFTER_CONTACT);
        // Still true: ticks run, and each operation then fails on its first transfer.
        return true;
    }
    m_link.SetState(LINK_COMMUNICATING);
    return true;
}

void CDfuProcess::Post(int64_t code, int64_t lParam, std::string text)
{
    m_notify.Post(Notification{WM_FIRMWARE_NOTIFY, code, lParam, std::move(text)});
}

void CDfuProcess::End(int64_t result)
{
    int64_t code = 0;
    switch (m_operation.load()) {
    case OP_ERASE:
        code = DFU_NOTIFY_ERASE_ENDED;
        break;
    case OP_UPGRADE:
        code = DFU_NOTIFY_UPGRADE_ENDED;
        break;
    case OP_VERIFY:
        code = DFU_NOTIFY_VERIFY_ENDED;
        break;
    case OP_WRITE_SERIAL:
        code = DFU_NOTIFY_WRITE_SERIAL_ENDED;
        break;
    case OP_READ_SERIAL:
        code = DFU_NOTIFY_READ_SERIAL_ENDED;
        break;
    }
    // A detail left by a failure that was overcome (a status poll asked again) is no end's.
    if (result != FIRMWARE_END_FAILED)
        m_failureDetail.clear();
    std::string detail = m_failureDetail;
    // The step, operation and busy flag are reset before posting, so a handler of the end
    // notification can submit the next operation at once.
    m_step.store(STEP_IDLE);
    m_operation.store(OP_NONE);
    m_busy.store(false, std::memory_order_release);
    Post(code, result, std::move(detail));
}

bool CDfuProcess::Failed(std::string detail)
{
    // An empty detail keeps the one already recorded, such as a transport reason; returning false
    // lets callers write return Failed(...).
    if (!detail.empty())
        m_failureDetail = std::move(detail);
    return false;
}

bool CDfuProcess::CancelCheck()
{
    // When the flag is set, the operation ends as canceled and the caller is told to return
    // without further work.
    if (!m_cancel.load())
        return false;
    End(FIRMWARE_END_CANCELED);
    return true;
}

bool CDfuProcess::Pause(std::chrono::milliseconds duration)
{
    // Example: a 50 ms pause is waited in one call; if the wait returns early, the rest is waited
    // again, rounded up to whole milliseconds.
    const auto until = Clock::now() + duration;
    for (auto now = Clock::now(); now < until; now = Clock::now()) {
        // Rounded up: waking before the time is over would only mean asking the device too early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        // A true result means the stop event is set; INT32_MAX caps the slice so the int argument
        // cannot overflow.
        if (m_thread.StopEvent().Wait(static_cast<int>(std::min<int64_t>(left, INT32_MAX))))
            return false; // left set for the main loop to see
    }
    return true;
}

bool CDfuProcess::TransferFailed()
{
    // A device closed as it entered manifestation has no transport reason of its own left.
    return Failed(m_device.IsOpen() ? m_device.LastError() : kClosedText);
}

bool CDfuProcess::Request(bool deviceToHost, uint8_t request, uint16_t value, std::span<uint8_t> data)
{
    // When the request fails, the transport's reason becomes the failure detail and false is
    // returned.
    return m_device.ControlRequest(deviceToHost, request, value, data) || TransferFailed();
}

bool CDfuProcess::GetStatus(DFU_STATUS& status)
{
    return m_device.GetStatus(status) || TransferFailed();
}

void CDfuProcess::ClearStatus()
{
    // A boot loader may refuse the request outright; the status that follows says where it is.
    m_device.ControlRequest(false, DFU_CLRSTATUS, 0, {});
}

bool CDfuProcess::DeviceError(const DFU_STATUS& status)
{
    // Example: status 0x03 while writing at 0x08004000 gives "Device error errWRITE at
    // 08004000H.".
    return Failed("Device error " + DfuStatusName(status.m_status) + " at " + Hex8(m_currentAddress) + ".");
}

// A busy device names how long it needs before it may be asked again; it is given that time,
// and no command may keep it busy past `deadline`.
bool CDfuProcess::WaitWhileBusy(DFU_STATUS& status, Clock::time_point deadline)
{
    // Example: a 50 ms poll time-out with only 30 ms left before the deadline fails at once
    // instead of waiting.
    while (status.m_state == DFU_STATE_DNBUSY) {
        const std::chrono::milliseconds wait(status.m_pollTimeout);
        if (Clock::now() + wait > deadline)
            return Failed(kTimeoutText);
        if (!Pause(wait))
            return Failed(kClosedText);
        if (!GetStatus(status))
            return false;
    }
    return true;
}

bool CDfuProcess::ReturnToIdle(const DFU_STATUS* known)
{
    // A single command limit covers every busy wait and every clear made in this call.
    const auto deadline = Clock::now() + m_timing.commandLimit;
    DFU_STATUS status;
    if (known)
        status = *known; // its poll time-out is still to be waited
    else if (!GetStatus(status))
        return false;
    // DFU_CLRSTATUS outside dfuERROR itself puts the boot loader into dfuERROR, which the next
    // round clears; any other dfuERROR is the device reporting a failure of the last command.
    bool clearedByUs = false;
    // Example from dfuDNLOAD-IDLE: the state is neither idle nor an error, so DFU_CLRSTATUS is
    // sent and clearedByUs is set; the dfuERROR that follows is ours, so it is cleared again and
    // clearedByUs drops; the next status is dfuIDLE, after two attempts.
    for (int attempt = 0;; ++attempt) {
        if (!WaitWhileBusy(status, deadline))
            return false;
        if (status.m_state == DFU_STATE_IDLE)
            return true;
        if (status.m_state == DFU_STATE_ERROR && !clearedByUs)
            return DeviceError(status);
        // Stops after idleAttempts clears, so a device that never settles cannot hold the worker.
        if (attempt >= m_timing.idleAttempts)
            return Failed("The device does not return to idle.");
        clearedByUs = status.m_state != DFU_STATE_ERROR;
        ClearStatus();
        if (!GetStatus(status))
            return false;
    }
}

bool CDfuProcess::ExpectState(uint8_t state, DFU_STATUS& status)
{
    if (!GetStatus(status))
        return false;
    if (status.m_state == DFU_STATE_ERROR)
        return DeviceError(status);
    // Any other state fails without a new detail, so an earlier detail may remain.
    return status.m_state == state;
}

// After a DfuSe command: dfuDNBUSY, then dfuDNLOAD-IDLE once the device is done.
bool CDfuProcess::DownloadDone()
{
    const auto deadline = Clock::now() + m_timing.commandLimit;
    DFU_STATUS status;
    if (!GetStatus(status))
        return false;
    if (status.m_state == DFU_STATE_ERROR)
        return DeviceError(status);
    // A device that does not report dfuDNBUSY fails here, also without a detail.
    if (status.m_state != DFU_STATE_DNBUSY || !WaitWhileBusy(status, deadline))
        return false;
    if (status.m_state == DFU_STATE_ERROR)
        return DeviceError(status);
    return status.m_state == DFU_STATE_DNLOAD_IDLE;
}

bool CDfuProcess::SetAddressPointer(uint32_t address)
{
    auto command = DfuseCommand(DFUSE_CMD_SET_ADDRESS, address);
    // The pointer command needs dfuIDLE first; block number 0 marks it as a DfuSe command rather
    // than data.
    return ReturnToIdle() && Request(false, DFU_DNLOAD, kDfuseCommandBlock, command) && DownloadDone();
}

bool CDfuProcess::CurrentBlock(uint32_t& address, uint32_t& length)
{
    const auto& elements = m_firmware.m_elements;
    const uint32_t transferSize = m_device.TransferSize();
    // Skips finished and empty elements. Example: a transfer size of 2048 and an element of 5000
    // bytes give blocks of 2048, 2048 and 904 bytes; at block 3, 6144 is past 5000, so the next
    // element starts.
    while (m_elementIndex < elements.size() &&
           uint64_t{m_blockIndex} * transferSize >= elements[m_elementIndex].m_size) {
        ++m_elementIndex;
        m_blockIndex = 0;
    }
    // With a zero transfer size every element counts as done above, so no block is returned.
    if (m_elementIndex >= elements.size() || transferSize == 0)
        return false;
    const FIRMWARE_ELEMENT& element = elements[m_elementIndex];
    const uint32_t offset = m_blockIndex * transferSize;
    address = element.m_address + offset;
    length = std::min(transferSize, element.m_size - offset);
    return true;
}

bool CDfuProcess::Streaming() const
{
    switch (m_step.load(std::memory_order_acquire)) {
    case STEP_SECTOR_ERASE:
    case STEP_WRITE:
    case STEP_VERIFY:
        return true;
    default:
        return false;
    }
}

void CDfuProcess::Step()
{
    switch (m_step.load(std::memory_order_acquire)) {
    case STEP_START:
        StepStart();
        break;
    case STEP_MASS_ERASE:
        StepMassErase();
        break;
    case STEP_SECTOR_ERASE:
        StepSectorErase();
        break;
    case STEP_WRITE:
        StepWrite();
        break;
    case STEP_VERIFY:
        StepVerify();
        break;
    case STEP_SERIAL_READ:
        StepSerialRead();
        break;
    case STEP_SERIAL_WRITE:
        StepSerialWrite();
        break;
    case STEP_FINISH:
        End(FIRMWARE_END_FINISHED);
        break;
    // STEP_IDLE does nothing, so a tick with no operation is ignored.
    default:
        break;
    }
}

void CDfuProcess::StepStart()
{
    // A dfuERROR left from an earlier operation was reported then; this operation starts clean.
    DFU_STATUS status;
    if (!GetStatus(status))
        return End(FIRMWARE_END_FAILED);
    // The clear's answer is not checked; every operation's first command goes through
    // ReturnToIdle, which brings the device to dfuIDLE.
    if (status.m_state == DFU_STATE_ERROR)
        ClearStatus();

    switch (m_operation.load()) {
    case OP_ERASE:
        // The start notifications carry the operation's step total.
        Post(DFU_NOTIFY_ERASE_STARTED, m_totalSteps);
        m_step.store(STEP_MASS_ERASE);
        break;
    case OP_UPGRADE:
        Post(DFU_NOTIFY_UPGRADE_STARTED, m_totalSteps, m_fileTitle);
        m_step.store(STEP_SECTOR_ERASE);
        break;
    case OP_VERIFY:
        Post(DFU_NOTIFY_VERIFY_STARTED, m_totalSteps, m_fileTitle);
        m_step.store(STEP_VERIFY);
        break;
    // Both serial operations start by reading the record, and a write goes ahead only onto a blank
    // one.
    default:
        m_step.store(STEP_SERIAL_READ);
        break;
    }
}

void CDfuProcess::StepMassErase()
{
    Post(DFU_NOTIFY_ERASING_MCU, 0);
    // Tick 0 sends the erase, ticks 1 to eraseSleepTicks only sleep, and later ticks poll the
    // status.
    const uint32_t tick = m_eraseTicks++;
    if (tick == 0)
        return BeginMassErase();
    if (tick <= m_timing.eraseSleepTicks) {
        if (!Pause(m_timing.eraseTickSleep)) {
            Failed(kClosedText);
            End(FIRMWARE_END_FAILED);
        }
        return;
    }
    const auto now = Clock::now();
    // The limit counts from when the erase command was accepted.
    if (now - m_eraseStarted > m_timing.massEraseLimit) {
        Failed(kTimeoutText);
        return End(FIRMWARE_END_FAILED);
    }
    if (now < m_erasePollAt)
        return; // the device asked not to be polled before then
    DFU_STATUS status;
    if (!GetStatus(status)) {
        // Busy with its flash, the boot loader may not serve USB: asked again on the next ticks.
        if (!m_statusFailingSince)
            m_statusFailingSince = now;
        // Only failures lasting statusRetryLimit end the erase, and the detail is the last
        // transport reason.
        if (now - *m_statusFailingSince >= m_timing.statusRetryLimit)
            End(FIRMWARE_END_FAILED);
        return;
    }
    m_statusFailingSince.reset();
    switch (status.m_state) {
    case DFU_STATE_IDLE:
    case DFU_STATE_DNLOAD_IDLE:
        m_step.store(STEP_FINISH);
        break;
    case DFU_STATE_ERROR:
        DeviceError(status);
        End(FIRMWARE_END_FAILED);
        break;
    default:
        // Still busy: the next poll waits for the time the device named.
        m_erasePollAt = Clock::now() + std::chrono::milliseconds(status.m_pollTimeout);
        break;
    }
}

void CDfuProcess::BeginMassErase()
{
    // DeviceError names address 0 for a mass erase.
    m_currentAddress = 0;
    m_statusFailingSince.reset();
    // The erase command sent alone, with no address, requests a mass erase.
    uint8_t command[1] = {DFUSE_CMD_ERASE};
    if (!ReturnToIdle() || !Request(false, DFU_DNLOAD, kDfuseCommandBlock, command))
        return End(FIRMWARE_END_FAILED);
    m_eraseStarted = Clock::now();
    DFU_STATUS status;
    // The status is polled until the device reports dfuDNBUSY, at most idleAttempts + 1 times.
    for (int attempt = 0;; ++attempt) {
        if (!GetStatus(status)) {
            // The erase may already be running without the device answering: it is polled
            // after the erase's first wait like any unanswered poll.
            m_statusFailingSince = m_erasePollAt = Clock::now();
            return;
        }
        if (status.m_state == DFU_STATE_ERROR) {
            DeviceError(status);
            return End(FIRMWARE_END_FAILED);
        }
        if (status.m_state == DFU_STATE_DNBUSY)
            break;
        if (attempt >= m_timing.idleAttempts) {
            Failed(kTimeoutText);
            return End(FIRMWARE_END_FAILED);
        }
    }
    // Counted from when the answer arrived, never from before the device began its count.
    m_erasePollAt = Clock::now() + std::chrono::milliseconds(status.m_pollTimeout);
}

void CDfuProcess::StepSectorErase()
{
    if (CancelCheck())
        return;
    if (m_eraseIndex < m_eraseList.size()) {
        // One sector per step, so cancel is checked and progress is posted between sectors.
        const uint32_t address = m_eraseList[m_eraseIndex++];
        m_currentAddress = address;
        Post(DFU_NOTIFY_ERASING_SECTOR, address);
        auto command = DfuseCommand(DFUSE_CMD_ERASE, address);
        // The second ReturnToIdle waits out the erase through dfuDNBUSY.
        if (!ReturnToIdle() || !Request(false, DFU_DNLOAD, kDfuseCommandBlock, command) || !ReturnToIdle())
            return End(FIRMWARE_END_FAILED);
    }
    // Tested again after the erase, so the last sector's step already moves on to writing, and an
    // empty list goes straight there.
    if (m_eraseIndex >= m_eraseList.size())
        m_step.store(STEP_WRITE);
}

bool CDfuProcess::BeginBlock(int64_t code, uint32_t address)
{
    m_currentAddress = address;
    // Every block sets its own address pointer, so each data transfer uses block number 2, which
    // DfuSe writes at the pointer.
    if (!SetAddressPointer(address)) {
        End(FIRMWARE_END_FAILED);
        return false;
    }
    // Checked after the pointer is set; a cancel found here has already ended the operation.
    if (CancelCheck())
        return false;
    Post(code, address);
    return true;
}

void CDfuProcess::StepWrite()
{
    uint32_t address = 0, length = 0;
    if (CurrentBlock(address, length)) {
        if (!BeginBlock(DFU_NOTIFY_WRITING_BLOCK, address))
            return;
        const FIRMWARE_ELEMENT& element = m_firmware.m_elements[m_elementIndex];
        // The slice starts at the block's offset in the element, address minus the element's
        // address, and is `length` bytes long.
        std::vector<uint8_t> block(element.m_data.begin() + (address - element.m_address),
                                   element.m_data.begin() + (address - element.m_address) + length);
        if (!Request(false, DFU_DNLOAD, kDfuseFirstDataBlock, block))
            return End(FIRMWARE_END_FAILED);
        DFU_STATUS status;
        // The status that showed dfuDNBUSY is handed on, so its poll time-out is waited before the
        // next request.
        if (!ExpectState(DFU_STATE_DNBUSY, status) || !ReturnToIdle(&status))
            return End(FIRMWARE_END_FAILED);
        ++m_blockIndex;
    }
    // Rechecked after the write, so the last block's step already switches to verifying, starting
    // again from the first element's first block.
    if (!CurrentBlock(address, length)) {
        m_elementIndex = 0;
        m_blockIndex = 0;
        m_step.store(STEP_VERIFY);
    }
}

void CDfuProcess::StepVerify()
{
    uint32_t address = 0, length = 0;
    if (CurrentBlock(address, length)) {
        if (!BeginBlock(DFU_NOTIFY_VERIFYING_BLOCK, address))
            return;
        // An upload needs dfuIDLE, and setting the pointer left the device in dfuDNLOAD-IDLE.
        if (!ReturnToIdle())
            return End(FIRMWARE_END_FAILED);
        std::span<uint8_t> buffer(m_verifyBuffer.data(), length);
        if (length > m_verifyBuffer.size() || !Request(true, DFU_UPLOAD, kDfuseFirstDataBlock, buffer))
            return End(FIRMWARE_END_FAILED);
        DFU_STATUS status;
        if (!ExpectState(DFU_STATE_UPLOAD_IDLE, status))
            return End(FIRMWARE_END_FAILED);
        const FIRMWARE_ELEMENT& element = m_firmware.m_elements[m_elementIndex];
        // On a mismatch the detail is only the block's address, as in 08004000H.
        if (!std::equal(buffer.begin(), buffer.end(),
                        element.m_data.begin() + (address - element.m_address))) {
            Failed(Hex8(address));
            return End(FIRMWARE_END_FAILED);
        }
        ++m_blockIndex;
    }
    if (!CurrentBlock(address, length)) {
        m_elementIndex = 0;
        m_blockIndex = 0;
        if (!Pause(m_timing.verifyEndSleep)) {
            Failed(kClosedText);
            return End(FIRMWARE_END_FAILED);
        }
        m_step.store(STEP_FINISH);
    }
}

void CDfuProcess::StepSerialRead()
{
    if (CancelCheck())
        return;
    m_currentAddress = kPcbSerialNumberAddress;
    // At most one transfer of the record is read; when the transfer size is smaller than the
    // record, only its first bytes are filled.
    const std::size_t length = std::min<std::size_t>(m_device.TransferSize(), sizeof(PCB_SERIAL_NUMBER));
    std::span<uint8_t> record(reinterpret_cast<uint8_t*>(&m_serialRead), length);
    if (!SetAddressPointer(kPcbSerialNumberAddress) || !ReturnToIdle() ||
        !Request(true, DFU_UPLOAD, kDfuseFirstDataBlock, record))
        return End(FIRMWARE_END_FAILED);
    DFU_STATUS status;
    if (!ExpectState(DFU_STATE_UPLOAD_IDLE, status))
        return End(FIRMWARE_END_FAILED);
    // For a write, the blank test decides whether the record may be written or the operation
    // fails.
    m_serialBlank = SerialNumberBlank(m_serialRead);
    if (m_operation.load() == OP_READ_SERIAL)
        m_step.store(STEP_FINISH);
    else if (m_serialBlank)
        m_step.store(STEP_SERIAL_WRITE);
    else {
        Failed("Serial number already exists.");
        End(FIRMWARE_END_FAILED);
    }
}

void CDfuProcess::StepSerialWrite()
{
    if (CancelCheck())
        return;
    m_currentAddress = kPcbSerialNumberAddress;
    const std::size_t length = std::min<std::size_t>(m_device.TransferSize(), sizeof(PCB_SERIAL_NUMBER));
    std::span<uint8_t> record(reinterpret_cast<uint8_t*>(&m_serialToWrite), length);
    DFU_STATUS status;
    // Written like a firmware block: the pointer is set, the data goes at block 2, dfuDNBUSY is
    // expected, and the device is brought back to idle.
    if (!SetAddressPointer(kPcbSerialNumberAddress) ||
        !Request(false, DFU_DNLOAD, kDfuseFirstDataBlock, record) || !ExpectState(DFU_STATE_DNBUSY, status) ||
        !ReturnToIdle(&status))
        return End(FIRMWARE_END_FAILED);
    m_step.store(STEP_FINISH);
}
