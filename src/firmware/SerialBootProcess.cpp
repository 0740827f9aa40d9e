/*
 * Drives a card's ROM boot loader over a serial port from a worker thread. The poller's Start,
 * Stop, Reset and Restart control the worker, and the UI's StartErase, StartUpgrade and
 * StartVerify check the card, build a Request and hand it over through Submit, guarded by m_busy
 * and m_mutex. EventLoop waits on the stop, resync, port, timer and request descriptors. Tick
 * sends the sync byte, Get, Get Version and Get ID in turn, then a keep-alive while idle, and an
 * operation advances as each reply completes through RunStep and the reply handlers. Failures halt
 * the exchanges until a resync, and results reach the UI through Post.
 */
#include "firmware/SerialBootProcess.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <poll.h>
#include <thread>

#include "firmware/FirmwareLoad.h"
#include "firmware/SerialBootFrames.h"
#include "protocol/Records.h"

namespace {

constexpr const char* kBusyText = "Another firmware operation is running.";

// Counts blocks of up to 256 bytes per element, rounded up: 600 bytes make 3 blocks.
uint32_t BlockCount(const std::vector<FIRMWARE_ELEMENT>& elements)
{
    uint64_t blocks = 0;
    for (const FIRMWARE_ELEMENT& e : elements)
        blocks += (e.m_data.size() + kBootMaxBlock - 1) / kBootMaxBlock;
    return static_cast<uint32_t>(blocks);
}

} // namespace

CSerialBootProcess::CSerialBootProcess(INotifySink* notifyWnd) : m_notifyWnd(notifyWnd) {}

CSerialBootProcess::~CSerialBootProcess()
{
    Stop();
    // A worker stuck past the stop limit still holds this object: wait it out.
    m_thread.Stop(-1);
}

// ---------------------------------------------------------------------------------------------
// The poller's side

void CSerialBootProcess::SetTarget(const std::string& name, const std::string& node)
{
    m_portName = name;
    m_devicePath = node;
    // An empty node means the name has no serial device, so the link is marked failed at once;
    // Start refuses for the same reason.
    if (node.empty())
        m_link.Fail(name + " is not a COM port", LINK_FAILED);
}

void CSerialBootProcess::Start()
{
    if (m_thread.Running())
        return; // the last worker has not ended yet
    // Events left set by the last worker would otherwise fire a resync or take a request straight
    // away in the new one.
    m_resyncEvent.Clear();
    m_requestEvent.Clear();
    if (m_devicePath.empty()) {
        m_link.Fail(m_portName + " is not a COM port", LINK_FAILED);
        return;
    }
    // Every descriptor the loop polls must exist before the thread starts.
    if (!m_thread.StopEvent().Valid() || !m_resyncEvent.Valid() || !m_requestEvent.Valid() || m_timer.Fd() < 0) {
        m_link.Fail(SystemErrorText("SetWaitableTimer Failed", EMFILE), LINK_FAILED);
        return;
    }
    m_link.SetState(LINK_OPENING);
    m_thread.Start([this] { ThreadProc(); });
}

void CSerialBootProcess::Stop()
{
    // When the worker does not end in time, the link is failed but the thread is left running; the
    // destructor waits for it.
    if (!m_thread.Stop(kStopWaitMs))
        m_link.Fail("Bootloader WAIT_TIMEOUT", LINK_FAILED);
}

// This only flags the worker; the resync itself runs on the worker's thread.
void CSerialBootProcess::Reset() { m_resyncEvent.Set(); }

void CSerialBootProcess::Restart()
{
    // Stop comes before Start, because Start returns early while a worker is still running.
    Stop();
    Start();
}

// ---------------------------------------------------------------------------------------------
// The UI's side

SERIAL_BOOT_IDENTITY CSerialBootProcess::Identity() const
{
    std::lock_guard lock(m_mutex);
    return m_identity;
}

std::string CSerialBootProcess::FileTitle() const
{
    std::lock_guard lock(m_mutex);
    return m_fileTitle;
}

std::string CSerialBootProcess::FailureDetail() const
{
    std::lock_guard lock(m_mutex);
    return m_failureDetail;
}

std::optional<CError> CSerialBootProcess::Ready() const
{
    // These checks read shared flags without the lock; Submit's compare-exchange is what finally
    // decides between two callers.
    if (State() != LINK_COMMUNICATING || !Identified())
        return CError("The card's boot loader is not ready.");
    if (Busy())
        return CError(kBusyText);
    return std::nullopt;
}

std::optional<CError> CSerialBootProcess::Submit(Request request, const std::string& fileTitle)
{
    bool idle = false;
    // Only the caller that turns m_busy from false to true goes on. The flag stays true until
    // EndOperation or DropRequest clears it.
    if (!m_busy.compare_exchange_strong(idle, true, std::memory_order_acq_rel))
        return CError(kBusyText);
    // Cleared before the request is queued, so a cancel meant for the previous operation does not
    // stop this one.
    m_cancel.store(false, std::memory_order_release);
    {
        std::lock_guard lock(m_mutex);
        m_fileTitle = fileTitle;
        m_failureDetail.clear();
        m_request = std::move(request);
        m_requestPending = true;
    }
    // Wakes the worker's poll; TakeRequest then reads the request itself under m_mutex.
    m_requestEvent.Set();
    return std::nullopt;
}

CResult<std::vector<FIRMWARE_ELEMENT>> CSerialBootProcess::LoadFor(const std::string& path) const
{
    if (auto error = Ready())
        return std::move(*error);
    std::vector<FIRMWARE_ELEMENT> elements;
    std::string error;
    if (!LoadCardFirmware(path, Identity().m_cardType, elements, error))
        return CError(error);
    // Empty elements are dropped, so every block sent later holds at least one byte.
    std::erase_if(elements, [](const FIRMWARE_ELEMENT& e) { return e.m_data.empty(); });
    if (elements.empty())
        return CError("The file holds no firmware bytes for this card.");
    return elements;
}

std::optional<CError> CSerialBootProcess::StartErase()
{
    if (auto error = Ready())
        return error;
    Request request;
    request.operation = OP_ERASE;
    return Submit(std::move(request), {});
}

std::optional<CError> CSerialBootProcess::StartUpgrade(const std::string& path)
{
    CResult<std::vector<FIRMWARE_ELEMENT>> elements = LoadFor(path);
    if (!elements)
        return std::move(elements.Error());
    Request request;
    request.operation = OP_UPGRADE;
    request.elements = std::move(*elements);
    std::string error;
    // The pages are worked out here on the caller's thread, using the identified card's page size,
    // so a file the card cannot take is refused before anything is sent.
    if (!BootErasePages(request.elements, Identity().m_pageSize, request.pages, error))
        return CError(error);
    // Each block is written once and read back once, hence twice the block count: 600 bytes give 6
    // steps.
    request.totalSteps = 2 * BlockCount(request.elements);
    return Submit(std::move(request), std::filesystem::path(path).stem().string());
}

std::optional<CError> CSerialBootProcess::StartVerify(const std::string& path)
{
    CResult<std::vector<FIRMWARE_ELEMENT>> elements = LoadFor(path);
    if (!elements)
        return std::move(elements.Error());
    Request request;
    request.operation = OP_VERIFY;
    request.elements = std::move(*elements);
    request.totalSteps = BlockCount(request.elements);
    return Submit(std::move(request), std::filesystem::path(path).stem().string());
}

// ---------------------------------------------------------------------------------------------
// The worker

void CSerialBootProcess::ThreadProc()
{
    // The port runs 8 data bits, even parity and one stop bit at kBaud, with RTS held low.
    if (!m_port.Open(m_devicePath)) {
        SetError("Serial CreateFile failed", errno);
    } else if (!m_port.Configure({kBaud, SerialParity::Even, 8, 1})) {
        SetError("Serial SetCommState failed", errno);
    } else {
        m_port.SetRts(false);
        if (Settle()) {
            BeginSync();
            EventLoop();
        }
    }
    // Without a port there is nothing to do but wait to be stopped or restarted.
    if (!m_port.IsOpen())
        m_thread.StopEvent().Wait(-1);
    // Clean-up on the way out: an operation in hand and a request not yet taken both end as
    // canceled, so the UI is not left waiting.
    if (m_operation != OP_NONE)
        EndOperation(FIRMWARE_END_CANCELED);
    DropRequest();
    // Clearing the stop event lets the next Start's worker use it.
    m_thread.StopEvent().Clear();
    m_timer.Cancel();
    if (m_port.IsOpen()) {
        // Bytes still on their way are let finish and then thrown away; with no exchange in
        // flight there are none to wait for.
        if (m_io == IO_WRITING || m_io == IO_READING) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
            m_port.Purge();
            std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
        }
        m_port.Close();
    }
    // The identity no longer holds once the port is closed, so Ready refuses until a new sync
    // completes.
    m_identified.store(false, std::memory_order_release);
    m_link.SetState(LINK_CLOSED);
}

bool CSerialBootProcess::Pause(int ms)
{
    // Waits on the stop event for the time that is left, so a stop ends the pause at once and
    // returns false. An early wake recomputes the remainder.
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            return true;
        if (m_thread.StopEvent().Wait(static_cast<int>(left)))
            return false;
    }
}

bool CSerialBootProcess::Settle()
{
    // The timer is cancelled so that no tick sends anything while the line settles. Bytes arriving
    // in the first pause are purged, the second pause leaves the line quiet before the sync, and a
    // pending expiry is dropped at the end.
    m_timer.Cancel();
    if (!Pause(kSettleMs))
        return false;
    m_port.Purge();
    if (!Pause(kSettleMs))
        return false;
    m_timer.Clear();
    return true;
}

void CSerialBootProcess::BeginSync()
{
    m_link.SetState(LINK_OPEN);
    // Each sync starts from scratch: the card is unidentified and m_found stays cleared until Get
    // ID completes.
    m_identified.store(false, std::memory_order_release);
    m_io = IO_IDLE;
    m_syncStep = 0;
    m_step = STEP_SYNC;
    m_syncRetries = 0;
    m_found = {};
    // The timer's ticks drive the sync. If it cannot be armed, the worker fails and waits for a
    // resync or a stop.
    if (!m_timer.Arm(1, kTickMs))
        SetError("SetWaitableTimer Failed", errno);
}

void CSerialBootProcess::Resynchronise()
{
    // A resync ends any operation as canceled before the new sync begins, so the UI still gets its
    // end notification.
    if (m_operation != OP_NONE)
        EndOperation(FIRMWARE_END_CANCELED);
    DropRequest();
    if (Settle()) // else a stop came meanwhile, which the loop sees next
        BeginSync();
}

void CSerialBootProcess::EventLoop()
{
    enum { STOP, RESYNC, PORT, TIMER, REQUEST, COUNT };
    for (;;) {
        // The port descriptor is -1, which poll skips, unless a reply is awaited. STOP to REQUEST
        // index this array.
        pollfd fds[COUNT] = {
            {m_thread.StopEvent().Fd(), POLLIN, 0},
            {m_resyncEvent.Fd(), POLLIN, 0},
            {m_io == IO_READING ? m_port.Fd() : -1, POLLIN, 0},
            {m_timer.Fd(), POLLIN, 0},
            {m_requestEvent.Fd(), POLLIN, 0},
        };
        // The wait has no limit only while no reply is pending. Otherwise the nearer of the reply
        // and interval deadlines sets the timeout, rounded up so the wait does not end just short
        // of it.
        int timeout = -1;
        if (m_io == IO_READING) {
            const auto due = std::min(m_replyDeadline, m_intervalDeadline);
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
            timeout = static_cast<int>(std::max<int64_t>(left, 0));
        }
        const int r = ::poll(fds, COUNT, timeout);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            SetError("WAIT_FAILED", errno);
            Pause(kTickMs); // never spin on a broken wait
            continue;
        }
        // A stop takes precedence over everything else that woke the poll.
        if (fds[STOP].revents)
            return;
        // After a resync the other descriptors are not handled in this round, since the state they
        // would act on has been reset.
        if (fds[RESYNC].revents) {
            m_resyncEvent.Clear();
            Resynchronise();
            continue;
        }
        if (m_io == IO_READING) {
            if (fds[PORT].revents)
                ReadReply(fds[PORT].revents);
            // Checked after reading, so bytes that arrived in time are taken before a deadline
            // that passed during the wait fails the exchange.
            if (m_io == IO_READING && Clock::now() >= std::min(m_replyDeadline, m_intervalDeadline))
                OnTimeout();
        }
        // The expiry is consumed first, so poll does not report it again.
        if (fds[TIMER].revents) {
            m_timer.Clear();
            Tick();
        }
        if (fds[REQUEST].revents) {
            m_requestEvent.Clear();
            // A request is taken at once when nothing is in flight; else by the next idle tick.
            if (m_step == STEP_IDLE && m_io == IO_IDLE)
                TakeRequest();
        }
    }
}

void CSerialBootProcess::Tick()
{
    // Ticks do nothing during an exchange or after a failure (IO_HALTED); the exchange's own
    // completion moves things on.
    if (m_io != IO_IDLE)
        return;
    switch (m_step) {
    case STEP_SYNC:
        // Sync steps 0 to 3 are the sync byte, Get, Get Version and Get ID. Each is sent on a tick
        // and advanced by its reply, and the reply to Get ID switches to the idle step.
        switch (m_syncStep) {
        case 0:
            Send({BOOT_SYNC}, 1);
            break;
        case 1:
            Send(BootCommandFrame(BOOT_GET), kBootGetReplySize);
            break;
        case 2:
            Send(BootCommandFrame(BOOT_GET_VERSION), kBootGetVersionReplySize);
            break;
        case 3:
            Send(BootCommandFrame(BOOT_GET_ID), kBootGetIdReplySize);
            break;
        }
        break;
    case STEP_IDLE:
        TakeRequest();
        // The keep-alive goes out only when no request has started an operation.
        if (m_step == STEP_IDLE && m_io == IO_IDLE)
            Send(BootCommandFrame(BOOT_GET_VERSION), kBootGetVersionReplySize); // the keep-alive
        break;
    default:
        RunStep();
        break;
    }
}

void CSerialBootProcess::TakeRequest()
{
    // The request is moved out under the lock, so the UI can Submit the next one while this one
    // runs.
    Request request;
    {
        std::lock_guard lock(m_mutex);
        if (!m_requestPending)
            return;
        m_requestPending = false;
        request = std::move(m_request);
    }
    m_operation = request.operation;
    m_elements = std::move(request.elements);
    m_erasePages = std::move(request.pages);
    // All three sub-step counters and the block cursor start fresh, whatever the last operation
    // left behind.
    m_eraseStep = m_writeStep = m_verifyStep = 0;
    RewindBlocks();
    switch (m_operation) {
    case OP_ERASE:
        Post(SERIAL_BOOT_ERASE_STARTED, 4);
        m_step = STEP_ERASE_ALL;
        break;
    case OP_UPGRADE:
        Post(SERIAL_BOOT_UPGRADE_STARTED, request.totalSteps, FileTitle());
        m_step = STEP_ERASE_FOR_UPGRADE;
        break;
    case OP_VERIFY:
        Post(SERIAL_BOOT_VERIFY_STARTED, request.totalSteps, FileTitle());
        m_step = STEP_VERIFY;
        break;
    // A request with no operation ends here, freeing m_busy without posting anything.
    default:
        m_operation = OP_NONE;
        m_busy.store(false, std::memory_order_release);
        return;
    }
    // RunStep sends the first command now instead of waiting for the next tick.
    RunStep();
}

// One step of an operation; called when it starts and again as soon as each of its exchanges
// has completed.
void CSerialBootProcess::RunStep()
{
    // Each phase counts 0 (send the command), 1 and 2 (waiting for the next reply) and 3 (done).
    // The reply handlers move the counters and call back here.
    if (m_io != IO_IDLE)
        return;
    switch (m_step) {
    case STEP_ERASE_ALL:
        if (m_eraseStep == 3) {
            EndOperation(FIRMWARE_END_FINISHED);
        } else if (m_eraseStep == 0 && !CancelCheck()) {
            Post(SERIAL_BOOT_ERASING_ALL, 0);
            Send(BootCommandFrame(m_found.m_eraseCommand), 1);
        }
        break;
    case STEP_ERASE_FOR_UPGRADE:
        // After the erase, the block cursor is rewound and writing starts straight away.
        if (m_eraseStep == 3) {
            m_writeStep = 0;
            RewindBlocks();
            m_step = STEP_WRITE;
            RunStep();
        } else if (m_eraseStep == 0 && !CancelCheck()) {
            Post(SERIAL_BOOT_ERASING_PAGES, kBootFlashBase);
            Send(BootCommandFrame(m_found.m_eraseCommand), 1);
        }
        break;
    case STEP_WRITE:
        // Writing hands over to a verify of the same elements, and that verify ends the upgrade.
        if (m_writeStep == 3) {
            m_verifyStep = 0;
            RewindBlocks();
            m_step = STEP_VERIFY;
            RunStep();
        } else if (m_writeStep == 0 && !CancelCheck()) {
            SendBlockCommand(BOOT_WRITE_MEMORY, SERIAL_BOOT_WRITING_BLOCK);
        }
        break;
    case STEP_VERIFY:
        if (m_verifyStep == 3)
            EndOperation(FIRMWARE_END_FINISHED);
        else if (m_verifyStep == 0 && !CancelCheck())
            SendBlockCommand(BOOT_READ_MEMORY, SERIAL_BOOT_VERIFYING_BLOCK);
        break;
    default:
        break;
    }
}

bool CSerialBootProcess::CancelCheck()
{
    if (!m_cancel.load(std::memory_order_acquire))
        return false;
    EndOperation(FIRMWARE_END_CANCELED);
    return true;
}

void CSerialBootProcess::SendBlockCommand(uint8_t command, int64_t notifyCode)
{
    const FIRMWARE_ELEMENT& element = m_elements[m_elementIndex];
    m_currentAddress = element.m_address + static_cast<uint32_t>(m_elementOffset);
    // Blocks are at most 256 bytes: an element of 600 bytes is sent as 256, 256 and 88 bytes from
    // its address plus 0, 256 and 512.
    m_blockLength = std::min(kBootMaxBlock, element.m_data.size() - m_elementOffset);
    Post(notifyCode, m_currentAddress);
    Send(BootCommandFrame(command), 1);
}

void CSerialBootProcess::RewindBlocks()
{
    m_elementIndex = 0;
    m_elementOffset = 0;
    m_blockLength = 0;
    m_currentAddress = m_elements.empty() ? 0 : m_elements.front().m_address;
}

void CSerialBootProcess::AdvanceBlock()
{
    // Moves to the next element once this one is used up; callers treat m_elementIndex ==
    // m_elements.size() as done.
    m_elementOffset += m_blockLength;
    if (m_elementOffset >= m_elements[m_elementIndex].m_data.size()) {
        ++m_elementIndex;
        m_elementOffset = 0;
    }
}

void CSerialBootProcess::Send(std::vector<uint8_t> frame, std::size_t expected, int timeLimitMs)
{
    // IO_WRITING marks the exchange as in flight while the write runs; a failed write halts the
    // worker through SetError.
    m_io = IO_WRITING;
    // The write's time limit grows with the frame: kWriteConstantMs plus kReadPerByteMs for each
    // byte.
    if (m_port.Write(frame, kWriteConstantMs + static_cast<int>(frame.size() * kReadPerByteMs)) < 0) {
        SetError("serial WriteFile failed", errno);
        return;
    }
    m_io = IO_READING;
    m_rxBuffer.clear();
    m_expectedLength = expected;
    const auto now = Clock::now();
    // A zero limit means the default of kReadConstantMs plus kReadPerByteMs per expected byte; the
    // page erase passes its own, longer limit.
    if (timeLimitMs == 0)
        timeLimitMs = kReadConstantMs + static_cast<int>(static_cast<double>(expected) * kReadPerByteMs);
    m_replyDeadline = now + std::chrono::milliseconds(timeLimitMs);
    // There is no interval deadline until the first byte arrives, so only the reply deadline
    // applies until then.
    m_intervalDeadline = Clock::time_point::max();
}

void CSerialBootProcess::ReadReply(short events)
{
    const std::size_t have = m_rxBuffer.size();
    // The buffer is grown to the full reply so the read fills its tail, then shrunk to what
    // actually arrived.
    m_rxBuffer.resize(m_expectedLength);
    ssize_t n = m_port.Read(std::span<uint8_t>(m_rxBuffer).subspan(have));
    // Readiness with no bytes but a hang-up or error flag is turned into a read error.
    if (n == 0 && (events & (POLLHUP | POLLERR))) {
        n = -1; // the port has gone (a USB adapter pulled out): no byte will ever come
        errno = EIO;
    }
    if (n < 0) {
        m_rxBuffer.resize(have);
        SetError("serial GetOverlappedResult failed", errno);
        return;
    }
    m_rxBuffer.resize(have + static_cast<std::size_t>(n));
    // Each batch of bytes moves the interval deadline, so a reply that stalls times out
    // kReadIntervalMs after its last byte, even when the reply deadline is later.
    if (n > 0)
        m_intervalDeadline = Clock::now() + std::chrono::milliseconds(kReadIntervalMs);
    // A refusal is one byte: the boot loader sends nothing after it.
    const bool refused = !m_rxBuffer.empty() && m_rxBuffer[0] == BOOT_NACK;
    if (m_rxBuffer.size() == m_expectedLength || refused)
        OnReply();
}

void CSerialBootProcess::OnTimeout()
{
    m_io = IO_IDLE;
    switch (m_step) {
    case STEP_SYNC:
        if (m_syncStep == 0) {
            // Only the sync byte is retried, up to kSyncRetries times, with a purge and a pause
            // before each try; every other timeout fails at once with a text naming its step.
            if (m_syncRetries < kSyncRetries) {
                ++m_syncRetries;
                m_port.Purge();
                Pause(kSettleMs); // a stop meanwhile is seen by the loop next
                // Expiries collected during the pause are dropped, so the resend waits for a fresh
                // tick.
                m_timer.Clear();
                return; // the next tick sends the synchronisation byte again
            }
            SetProtocolError("Failed to get bootloader synchronization");
        } else {
            SetProtocolError("Timed out waiting for serial response to bootloader " + std::to_string(m_syncStep) +
                             ".");
        }
        break;
    case STEP_IDLE:
        SetProtocolError("Timed out waiting for serial response to bootloader idle command.");
        break;
    case STEP_ERASE_ALL:
    case STEP_ERASE_FOR_UPGRADE:
        SetProtocolError("Timed out waiting for serial response to bootloader erase command.");
        break;
    case STEP_WRITE:
        SetProtocolError("Timed out waiting for serial response to bootloader program command.");
        break;
    case STEP_VERIFY:
        SetProtocolError("Timed out waiting for serial response to bootloader verify command.");
        break;
    }
}

void CSerialBootProcess::OnReply()
{
    m_io = IO_IDLE;
    // The buffer holds at least one byte here, because ReadReply calls this only when the buffer
    // is full or starts with NACK.
    const uint8_t first = m_rxBuffer[0];
    if (m_step == STEP_SYNC && m_syncStep == 0) {
        // A boot loader that is already synchronised refuses the byte: it is there all the same.
        if (first == BOOT_ACK || first == BOOT_NACK) {
            m_link.SetState(LINK_COMMUNICATING);
            m_syncStep = 1;
        } else {
            SetProtocolError("Failed to get bootloader synchronization Ack or Nack");
        }
        return;
    }
    // Past the sync byte, a NACK and any byte other than ACK both fail the exchange and halt the
    // worker.
    if (first == BOOT_NACK) {
        SetProtocolError("Received NACK for Bootloader command");
        return;
    }
    if (first != BOOT_ACK) {
        SetProtocolError("Did not receive ACK for Bootloader command");
        return;
    }
    switch (m_step) {
    case STEP_SYNC:
        OnSyncReply();
        break;
    // The reply to the keep-alive: its version and option bytes replace the stored ones.
    case STEP_IDLE: {
        BOOT_VERSION_INFO version;
        if (!ParseBootGetVersionReply(m_rxBuffer, version)) {
            SetProtocolError("Did not receive proper data for Bootloader Get Version");
            break;
        }
        m_found.m_getVersion = version.m_version;
        m_found.m_optionByte1 = version.m_optionByte1;
        m_found.m_optionByte2 = version.m_optionByte2;
        StoreIdentity(m_found);
        break;
    }
    case STEP_ERASE_ALL:
    case STEP_ERASE_FOR_UPGRADE:
        OnEraseReply();
        break;
    case STEP_WRITE:
        OnWriteReply();
        break;
    case STEP_VERIFY:
        OnVerifyReply();
        break;
    }
}

void CSerialBootProcess::OnSyncReply()
{
    switch (m_syncStep) {
    case 1: {
        BOOT_GET_INFO get;
        if (!ParseBootGetReply(m_rxBuffer, get)) {
            SetProtocolError("Did not receive proper data for Bootloader Get command");
            return;
        }
        m_found.m_version = get.m_version;
        // The Get version byte holds the major and minor numbers in its two nibbles: 0x31 gives
        // 3.1.
        m_found.m_loaderMajor = get.m_version >> 4;
        m_found.m_loaderMinor = get.m_version & 0x0F;
        // The erase opcode the loader lists decides whether erases use Erase or Extended Erase
        // frames.
        m_found.m_eraseCommand = get.m_eraseCommand;
        m_syncStep = 2;
        return;
    }
    case 2: {
        BOOT_VERSION_INFO version;
        if (!ParseBootGetVersionReply(m_rxBuffer, version)) {
            SetProtocolError("Did not receive proper data for Bootloader Get Version");
            return;
        }
        m_found.m_getVersion = version.m_version;
        m_found.m_optionByte1 = version.m_optionByte1;
        m_found.m_optionByte2 = version.m_optionByte2;
        m_syncStep = 3;
        return;
    }
    case 3: {
        uint16_t productId = 0;
        if (!ParseBootGetIdReply(m_rxBuffer, productId)) {
            SetProtocolError("Did not receive proper data for Bootloader Get ID");
            return;
        }
        const BOOT_CARD_KIND kind = IdentifyBootCard(productId);
        m_found.m_productId = productId;
        m_found.m_cardType = kind.m_cardType;
        m_found.m_pageSize = kind.m_pageSize;
        // The identity is stored before m_identified is set, so a caller that sees the card
        // identified reads its final identity.
        StoreIdentity(m_found);
        m_cardType.store(kind.m_cardType, std::memory_order_release);
        m_syncStep = 4;
        m_step = STEP_IDLE;
        m_operation = OP_NONE;
        m_link.SetState(LINK_COMMUNICATING);
        m_identified.store(true, std::memory_order_release);
        return;
    }
    default:
        return;
    }
}

void CSerialBootProcess::OnEraseReply()
{
    if (m_eraseStep == 0) {
        m_eraseStep = 1;
        // Only an upgrade through Extended Erase erases just its own pages; with plain Erase, and
        // for every erase operation, the whole flash is erased. The page erase's time limit grows
        // by kErasePageMs per page.
        if (m_step == STEP_ERASE_FOR_UPGRADE && m_found.m_eraseCommand == BOOT_EXTENDED_ERASE) {
            Send(BootErasePagesFrame(m_erasePages), 1,
                 kReadConstantMs + kErasePageMs * static_cast<int>(m_erasePages.size()));
        } else {
            Send(BootEraseAllFrame(m_found.m_eraseCommand), 1);
        }
        return;
    }
    // The second ACK marks the end of the erase itself.
    m_eraseStep = 3;
    RunStep();
}

void CSerialBootProcess::OnWriteReply()
{
    // Each block takes three ACKs: one for the Write Memory command, one for the address and one
    // for the data. After the third, the cursor moves on.
    switch (m_writeStep) {
    case 0:
        m_writeStep = 1;
        Send(BootAddressFrame(m_currentAddress), 1);
        return;
    case 1: {
        m_writeStep = 2;
        const FIRMWARE_ELEMENT& element = m_elements[m_elementIndex];
        Send(BootWriteDataFrame(std::span(element.m_data).subspan(m_elementOffset, m_blockLength)), 1);
        return;
    }
    default:
        m_writeStep = 0;
        AdvanceBlock();
        if (m_elementIndex >= m_elements.size())
            m_writeStep = 3;
        RunStep();
        return;
    }
}

void CSerialBootProcess::OnVerifyReply()
{
    switch (m_verifyStep) {
    case 0:
        m_verifyStep = 1;
        Send(BootAddressFrame(m_currentAddress), 1);
        return;
    case 1:
        m_verifyStep = 2;
        // The reply to the count is ACK followed by the block's bytes, hence m_blockLength + 1
        // expected.
        Send(BootReadCountFrame(m_blockLength), m_blockLength + 1);
        return;
    default: {
        m_verifyStep = 0;
        const std::vector<uint8_t>& expected = m_elements[m_elementIndex].m_data;
        // m_rxBuffer[0] is the ACK already checked in OnReply, so the data starts at index 1. The
        // first differing byte ends the verify as failed, naming its address.
        for (std::size_t i = 0; i < m_blockLength; ++i) {
            const uint8_t read = m_rxBuffer[1 + i];
            const uint8_t wanted = expected[m_elementOffset + i];
            if (read != wanted) {
                char detail[96];
                std::snprintf(detail, sizeof detail, "Address 0x%08X has 0x%02X instead of 0x%02X.",
                              m_currentAddress + static_cast<uint32_t>(i), read, wanted);
                EndOperation(FIRMWARE_END_FAILED, detail);
                return;
            }
        }
        AdvanceBlock();
        if (m_elementIndex >= m_elements.size())
            m_verifyStep = 3;
        RunStep();
        return;
    }
    }
}

int64_t CSerialBootProcess::EndCode() const
{
    // An upgrade that fails while erasing or writing ends with the upgrade code; once in its
    // verify, it ends with the verify code.
    switch (m_operation) {
    case OP_ERASE:
        return SERIAL_BOOT_ERASE_ENDED;
    case OP_UPGRADE:
        // An upgrade's last phase is its verify, which ends it with the verify's code.
        return m_step == STEP_VERIFY ? SERIAL_BOOT_VERIFY_ENDED : SERIAL_BOOT_UPGRADE_ENDED;
    default:
        return SERIAL_BOOT_VERIFY_ENDED;
    }
}

void CSerialBootProcess::EndOperation(int64_t result, const std::string& detail)
{
    // EndCode reads m_operation and m_step, so it is taken before they are reset.
    const int64_t code = EndCode();
    m_operation = OP_NONE;
    m_step = STEP_IDLE;
    m_elements.clear();
    m_erasePages.clear();
    if (result == FIRMWARE_END_FAILED) {
        std::lock_guard lock(m_mutex);
        // The detail is kept under the lock for FailureDetail on the UI's side.
        m_failureDetail = detail;
    }
    // Free before the end is posted, so whoever reads the end may start the next operation.
    m_busy.store(false, std::memory_order_release);
    Post(code, result, result == FIRMWARE_END_FAILED ? detail : std::string());
}

// A request the worker never took ends too, so nobody waits for it for ever.
void CSerialBootProcess::DropRequest()
{
    Request request;
    {
        std::lock_guard lock(m_mutex);
        if (!m_requestPending)
            return;
        m_requestPending = false;
        request = std::move(m_request);
    }
    m_busy.store(false, std::memory_order_release);
    // The code follows the untaken request's operation, and the UI gets CANCELED with no detail.
    const int64_t code = request.operation == OP_ERASE     ? SERIAL_BOOT_ERASE_ENDED
                         : request.operation == OP_UPGRADE ? SERIAL_BOOT_UPGRADE_ENDED
                                                           : SERIAL_BOOT_VERIFY_ENDED;
    Post(code, FIRMWARE_END_CANCELED);
}

void CSerialBootProcess::SetError(const std::string& text, int error)
{
    Fail(LINK_FAILED, SystemErrorText(text, error));
}

// Protocol errors use the link's own error state instead of LINK_FAILED.
void CSerialBootProcess::SetProtocolError(const std::string& text) { Fail(m_link.ErrorState(), text); }

// On the worker: every failure halts the exchanges until the poller resynchronises or
// restarts, and an operation in hand ends failed with the same text, never silently.
void CSerialBootProcess::Fail(int32_t state, const std::string& text)
{
    m_link.Fail(text, state);
    // IO_HALTED stops Tick, RunStep and port reads; only BeginSync sets m_io back to idle.
    m_io = IO_HALTED;
    if (m_operation != OP_NONE)
        EndOperation(FIRMWARE_END_FAILED, text);
}

void CSerialBootProcess::Post(int64_t code, int64_t lParam, std::string text)
{
    // Without a sink, notifications are dropped.
    if (m_notifyWnd)
        m_notifyWnd->Post(Notification{WM_FIRMWARE_NOTIFY, code, lParam, std::move(text)});
}

void CSerialBootProcess::StoreIdentity(const SERIAL_BOOT_IDENTITY& identity)
{
    std::lock_guard lock(m_mutex);
    m_identity = identity;
}
