/*
 * Connects the command line to a board through the desktop program's hardware poller. Connect
 * builds a one-entry fixed device list from DEV, starting an in-process simulated board for a
 * "sim:" name. It routes the service log's display lines, notifications and link states into one
 * mutex-guarded event queue. Next hands events out in order by absolute number, and Exchange uses
 * those numbers to find a refusal logged after its request. The destructor stops the poller before
 * the simulated board it may be using.
 */
#include "cli/CliDevice.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <thread>

#include "base/ServiceLog.h"
#include "links/FixedDeviceList.h"
#include "links/HidSocketTransport.h"
#include "sim/SimulatedBoard.h"

namespace {

constexpr std::string_view kSimPrefix = "sim:";

// The message of a service-log display line: "date time: [tag ]level[ - ]message".
std::string MessageOf(const std::string& line, int level)
{
    const std::string_view name = LogLevelName(level);
    const std::size_t at = line.find(name);
    if (at == std::string::npos)
        return line;
    std::size_t from = at + name.size();
    if (line.compare(from, 3, " - ") == 0)
        from += 3;
    else if (from < line.size() && line[from] == ' ')
        ++from;
    return line.substr(from);
}

} // namespace

int CCliDevice::Open(const std::optional<std::string>& device, const CliGlobals& globals,
                     std::chrono::milliseconds identity, std::unique_ptr<CCliDevice>& board)
{
    if (!device)
        return CliFail(CLI_USAGE, "-d DEV is required");
    CResult<std::unique_ptr<CCliDevice>> connected = Connect(*device, globals);
    if (!connected)
        return CliFail(CLI_FAILED, connected.Error());
    // A zero or negative `identity` returns the board connected but possibly not yet identified.
    if (identity.count() > 0)
        if (auto error = (*connected)->WaitForIdentity(identity))
            return CliFail(CLI_FAILED, *error);
    board = std::move(*connected);
    return CLI_OK;
}

CResult<std::unique_ptr<CCliDevice>> CCliDevice::Connect(const std::string& device, const CliGlobals& globals)
{
    std::unique_ptr<CCliDevice> self(new CCliDevice);
    self->m_device = device;

    std::error_code ec;
    std::filesystem::create_directories(globals.dataDir, ec);
    ServiceLog().SetPath(globals.dataDir + "/QelOlvane.log");
    // From here on, log display lines arrive as Post calls. An early return below is undone by the
    // destructor, which clears the sink and copes with a null poller.
    ServiceLog().SetDisplaySink(self.get());

    if (!globals.traceFile.empty()) {
        self->m_trace = std::fopen(globals.traceFile.c_str(), "w");
        if (!self->m_trace)
            return CError::FromErrno("cannot create trace file " + globals.traceFile, errno);
    }

    // The one entry the poller will find and select at its start.
    DeviceLists lists;
    const DeviceListEntry board{device, device, kMainBoardVendorId, kMainBoardProductId};
    if (device.rfind(kSimPrefix, 0) == 0) {
        const auto kind = ParseBoardKind(std::string_view(device).substr(kSimPrefix.size()));
        if (!kind)
            return CError("unknown simulated board '" + device + "' (sim:main, sim:relay or sim:sensor)");
        SimulatedBoardOptions options;
        options.kind = *kind;
        std::string error;
        self->m_board = CSimulatedBoard::Start(options, error);
        if (!self->m_board)
            return CError(error);
        // The simulated main board keeps its "sim:" name as the HID node, which the transport
        // factory below recognises; the card boards are reached over the path the simulation
        // provides.
        if (*kind == BoardKind::Main)
            lists.hid.push_back(board);
        else
            lists.com.push_back({device, self->m_board->DevicePath()});
    } else if (device.rfind(kHidSocketDevicePrefix, 0) == 0 || device.rfind("/dev/hidraw", 0) == 0) {
        lists.hid.push_back(board);
    } else {
        lists.com.push_back({device, device}); // a path given as is
    }

    CSimulatedBoard* simulated = self->m_board.get();
    self->m_poller = std::make_unique<CHardwarePoller>(
        self.get(), ServiceLog(), std::make_unique<CFixedDeviceList>(lists),
        [simulated](const std::string& node) -> std::unique_ptr<IHidTransport> {
            if (simulated && node.rfind(kSimPrefix, 0) == 0)
                return simulated->CreateHidTransport();
            return OpenHidTransport(node);
        });
    CCliDevice* raw = self.get();
    self->m_poller->SetLinkStateObserver([raw](int32_t state) {
        CliEvent e;
        e.kind = CliEvent::Kind::Link;
        e.state = state;
        raw->Push(std::move(e));
    });
    if (self->m_trace) {
        // Each trace line is the milliseconds since the start, "tx" or "rx", then the bytes in
        // hex, such as "1520 tx 01 A0". The mutex keeps concurrent calls from interleaving lines.
        self->m_poller->SetLinkTrace([raw](TraceDirection direction, std::span<const uint8_t> bytes) {
            std::lock_guard lock(raw->m_traceMutex);
            std::fprintf(raw->m_trace, "%lld %s", static_cast<long long>(raw->Ms()),
                         direction == TraceDirection::Transmit ? "tx" : "rx");
            for (uint8_t b : bytes)
                std::fprintf(raw->m_trace, " %02X", b);
            std::fputc('\n', raw->m_trace);
            std::fflush(raw->m_trace);
        });
    }
    self->m_poller->Start();
    return self;
}

CCliDevice::~CCliDevice()
{
    // The poller goes first, so none of its callbacks, which hold raw pointers to this object and
    // the simulated board, can run during the rest of the teardown.
    if (m_poller)
        m_poller->Stop();
    m_poller.reset();
    if (m_board)
        m_board->Stop();
    ServiceLog().SetDisplaySink(nullptr);
    if (m_trace)
        std::fclose(m_trace);
}

int64_t CCliDevice::Ms() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start).count();
}

void CCliDevice::Post(Notification n)
{
    CliEvent e;
    if (n.message == WM_LOG_MESSAGE) {
        e.kind = CliEvent::Kind::Log;
        e.level = static_cast<int>(n.lParam);
        e.text = MessageOf(n.text, e.level);
    } else if (n.message == WM_DEVICE_NOTIFY) {
        e.kind = CliEvent::Kind::Notify;
        e.code = n.wParam;
        e.param = n.lParam;
    } else {
        return;
    }
    Push(std::move(e));
}

void CCliDevice::Push(CliEvent event)
{
    event.ms = Ms();
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
    }
    m_arrived.notify_all();
}

std::optional<CliEvent> CCliDevice::Next(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // Events are numbered from the start, and m_events holds those from m_forgotten on. With
    // m_forgotten 10, five events kept and m_next 12, the event handed out is m_events[2].
    if (!m_arrived.wait_for(lock, timeout, [this] { return m_next < m_forgotten + m_events.size(); }))
        return std::nullopt;
    return m_events[m_next++ - m_forgotten];
}

void CCliDevice::ForgetTakenEvents()
{
    std::lock_guard lock(m_mutex);
    const std::size_t taken = m_next - m_forgotten;
    // Only handed-out events are dropped; numbers stay absolute, so marks taken with EventCount
    // remain valid.
    m_events.erase(m_events.begin(), m_events.begin() + static_cast<std::ptrdiff_t>(taken));
    m_forgotten = m_next;
}

std::size_t CCliDevice::EventCount() const
{
    std::lock_guard lock(m_mutex);
    return m_forgotten + m_events.size();
}

bool CCliDevice::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    // done is checked before the deadline, so a condition that already holds succeeds even with a
    // zero timeout; it is polled every 2 ms.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::optional<CError> CCliDevice::WaitForIdentity(std::chrono::milliseconds timeout)
{
    if (WaitUntil([this] { return Device().Identified(); }, timeout))
        return std::nullopt;
    const std::string failure = m_poller->FailureText();
    return CError("no identity from " + m_device + " within " + std::to_string(timeout.count()) + " ms" +
                  (failure.empty() ? std::string() : ": " + failure));
}

int CCliDevice::Exchange(uint8_t command, const std::function<bool()>& raise, const std::function<bool()>& answered,
                         std::chrono::milliseconds timeout)
{
    const std::string number = std::to_string(command);
    // The mark is taken before raising, so a refusal logged in answer to this request falls at or
    // after it.
    const std::size_t from = EventCount();
    if (!raise())
        return CliFail(CLI_FAILED, "the command could not be queued");
    // A lost connection resets the scheduler, which drops every flag: an answer counts only
    // while the board is still identified.
    CDevice& dev = Device();
    const bool done = WaitUntil([&] { return answered() || !dev.Identified(); }, timeout);
    // The refusal is logged before the command shows as answered.
    if (auto refused = Refusal(from, command)) {
        std::fprintf(stderr, "%s\n", refused->c_str());
        return CLI_FAILED;
    }
    if (!dev.Identified())
        return CliFail(CLI_FAILED, "the connection was lost before the board answered command " + number);
    if (!done)
        return CliFail(CLI_FAILED, "no answer to command " + number + " within " + std::to_string(timeout.count()) + " ms");
    return CLI_OK;
}

std::optional<std::string> CCliDevice::Refusal(std::size_t from, uint8_t command) const
{
    // The trailing space keeps command 1 from matching a line about command 12.
    const std::string prefix = "Device responded to command " + std::to_string(command) + " ";
    std::lock_guard lock(m_mutex);
    // The scan starts at the later of `from` and m_forgotten, turned into a deque index, so events
    // forgotten since the mark are skipped.
    for (std::size_t i = std::max(from, m_forgotten) - m_forgotten; i < m_events.size(); ++i) {
        const CliEvent& e = m_events[i];
        if (e.kind == CliEvent::Kind::Log && e.level == LOG_ERROR && e.text.rfind(prefix, 0) == 0)
            return e.text;
    }
    return std::nullopt;
}
