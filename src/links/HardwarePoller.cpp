/*
 * Runs one supervising thread that decides which connection serves the chosen device entry and
 * then watches it. Any thread changes the request through SelectPort, SetBootLoaderWanted or
 * RefreshDeviceLists, which write under m_listMutex and then set the select event. Run wakes from
 * poll(), and SelectRequestedPort stops the old connection, looks the name up in the COM, HID and
 * DFU lists to pick a mode, and starts the matching IConnection. On each timer tick, Tick reads
 * that connection's state, posts notifications through INotifySink, logs failures through the rate
 * filter and restarts or resets the link. Mode and last state are atomics, so other threads read
 * them without the lock.
 */
#include "links/HardwarePoller.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>

#include "base/NotifySink.h"
#include "base/ServiceLog.h"
#include "links/HidLink.h"
#include "links/HidrawTransport.h"
#include "links/HidSocketTransport.h"
#include "links/SerialLink.h"

// The socket transport is tried first, and only a name it declines falls through to hidraw, so
// this factory never returns nullptr.
std::unique_ptr<IHidTransport> OpenHidTransport(const std::string& node)
{
    if (auto socket = CHidSocketTransport::FromDeviceName(node))
        return socket;
    return std::make_unique<CHidrawTransport>(node);
}

// Both links hold a reference to m_device, and it is declared before them, so it is fully
// constructed when they are built.
CHardwarePoller::CHardwarePoller(INotifySink* mainFrame, CServiceLog& log, std::unique_ptr<IDeviceEnumerator> discovery,
                                 HidTransportFactory hidTransports)
    : m_mainFrame(mainFrame), m_log(log), m_device(mainFrame, log), m_discovery(std::move(discovery)),
      m_serialLink(std::make_unique<CSerialLink>(m_device)),
      m_hidLink(std::make_unique<CHidLink>(m_device, std::move(hidTransports)))
{
}

// Stop waits for the poller thread, which stops the active connection and resets CDevice on its
// way out.
CHardwarePoller::~CHardwarePoller() { Stop(); }

void CHardwarePoller::SetLinkTrace(LinkTrace trace)
{
    // The serial link gets a copy of the trace and the HID link takes the original, so both report
    // to the same callable.
    m_serialLink->SetTrace(trace);
    m_hidLink->SetTrace(std::move(trace));
}

void CHardwarePoller::SetLinkStateObserver(std::function<void(int32_t)> observer) { m_stateObserver = std::move(observer); }
void CHardwarePoller::SetBootLoaderConnection(std::unique_ptr<IConnection> c) { m_bootLoader = std::move(c); }
void CHardwarePoller::SetDfuConnection(std::unique_ptr<IConnection> c) { m_dfu = std::move(c); }

void CHardwarePoller::SetTickTask(std::function<void()> task)
{
    std::lock_guard lock(m_tickTaskMutex);
    m_tickTask = std::move(task);
}

bool CHardwarePoller::Start() { return m_thread.Start([this] { Run(); }); }

void CHardwarePoller::Stop() { m_thread.Stop(-1); }

// ---------------------------------------------------------------- poller thread

void CHardwarePoller::Run()
{
    // A timer that cannot be armed ends the thread at once, before m_started is set, so Started()
    // stays false.
    if (!m_timer.Arm(kFirstTickMs, kTickMs))
        return;
    m_lastState.store(LINK_CLOSED, std::memory_order_release);
    // The active port is still empty here, so unless some entry has an empty name this refresh
    // requests the first entry and sets the select event, which the loop picks up.
    RefreshDeviceLists();
    LogMessage(m_log, __FILE__, __LINE__, LOG_MAJOR, "HardwarePoller started");
    m_started.store(1, std::memory_order_release);

    bool running = true;
    while (running) {
        // This is read on every pass. Without discovery the fd is -1, and poll() ignores negative
        // fds.
        const int changeFd = m_discovery ? m_discovery->ChangeFd() : -1;
        pollfd fds[4] = {
            {m_thread.StopEvent().Fd(), POLLIN, 0},
            {m_select.Fd(), POLLIN, 0},
            {m_timer.Fd(), POLLIN, 0},
            {changeFd, POLLIN, 0},
        };
        // An interrupted wait just loops again. Any other failure is logged and also loops.
        if (::poll(fds, 4, -1) < 0) {
            if (errno != EINTR)
                LogMessage(m_log, __FILE__, __LINE__, LOG_ERROR, "Hardware Poller failed because %s ", "WAIT_FAILED");
            continue;
        }
        // The else-if chain handles only one fd per wake, in the order stop, select, tick,
        // hot-plug. Any others that are ready are seen at the next poll().
        if (fds[0].revents & POLLIN) {
            // On stop, the connection is torn down and CDevice reset, pending timer and select
            // signals are dropped, and the mode and active port are cleared, so other threads see
            // no device.
            m_thread.StopEvent().Clear();
            StopConnection();
            m_timer.Cancel();
            m_select.Clear();
            m_mode.store(MODE_NONE, std::memory_order_release);
            {
                std::lock_guard lock(m_listMutex);
                m_activePort.clear();
            }
            running = false;
        } else if (fds[1].revents & POLLIN) {
            m_select.Clear();
            SelectRequestedPort();
        } else if (fds[2].revents & POLLIN) {
            m_timer.Clear();
            // m_ticking stays false until the first selection has finished, so earlier expirations
            // do nothing, not even the tick task.
            if (m_ticking) {
                Tick();
                RunTickTask();
            }
        } else if (fds[3].revents & POLLIN) {
            // TakeChanges consumes the hot-plug signal. A false result leaves the lists untouched.
            if (m_discovery->TakeChanges())
                RefreshDeviceLists();
        }
    }
    m_started.store(0, std::memory_order_release);
}

// Boot-loader modes give nullptr until the program has plugged their connection in. MODE_NONE and
// any unknown value always give nullptr.
IConnection* CHardwarePoller::Connection(int32_t mode) const
{
    switch (mode) {
    case MODE_SERIAL_DEVICE: return m_serialLink.get();
    case MODE_SERIAL_BOOTLOADER: return m_bootLoader.get();
    case MODE_HID_DEVICE: return m_hidLink.get();
    case MODE_DFU: return m_dfu.get();
    default: return nullptr;
    }
}

void CHardwarePoller::StopConnection()
{
    // This uses the mode still stored, which is the previous selection's, so it stops the
    // connection that was actually running.
    if (IConnection* c = Connection(Mode()))
        c->Stop();
    m_device.Reset();
}

void CHardwarePoller::SelectRequestedPort()
{
    m_ticking = false;
    const std::string requested = RequestedPort();
    // An empty request ("None") still runs the rest of the method. It ends in MODE_NONE and a
    // second CONNECTION_NO_DEVICE notification after the port-change one.
    if (requested.empty()) {
        Notify(DEVICE_NOTIFY_CONNECTION, CONNECTION_NO_DEVICE);
        LogMessage(m_log, __FILE__, __LINE__, LOG_MAJOR, "No port selected");
    }
    StopConnection();

    int32_t mode = MODE_NONE;
    int64_t param = CONNECTION_NO_DEVICE;
    std::string node;
    {
        std::lock_guard lock(m_listMutex);
        // The active name changes under the same lock as the lists, so RefreshDeviceLists never
        // sees the two out of step.
        m_activePort = requested;
        if (!requested.empty()) {
            // The last list that holds the name decides.
            auto find = [&](const std::vector<DeviceListEntry>& list, int32_t listMode, int64_t listParam) {
                auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.name == requested; });
                if (it != list.end()) {
                    mode = listMode;
                    param = listParam;
                    node = it->node;
                }
            };
            // Because the lists are searched COM, then HID, then DFU, a name found in both com and
            // dfu ends up as MODE_DFU with CONNECTION_BOOTLOADER_CONNECTING.
            if (BootLoaderWanted())
                find(m_lists.com, MODE_SERIAL_BOOTLOADER, CONNECTION_BOOTLOADER_CONNECTING);
            else
                find(m_lists.com, MODE_SERIAL_DEVICE, CONNECTION_CONNECTING);
            find(m_lists.hid, MODE_HID_DEVICE, CONNECTION_CONNECTING);
            find(m_lists.dfu, MODE_DFU, CONNECTION_BOOTLOADER_CONNECTING);
        }
    }
    // Each new selection starts its reporting afresh: the lost and connecting flags are cleared
    // and the failure filter's history is dropped.
    m_lostReported = m_connectingReported = false;
    m_failureLog.Clear();
    Notify(DEVICE_NOTIFY_PORT_CHANGE, 0);

    m_mode.store(mode, std::memory_order_release);
    // LinkState reads LINK_OPENING as soon as a mode is chosen, before any tick has asked the
    // connection. ObserveState(LINK_CLOSED) tells the observer the old connection is gone.
    m_lastState.store(mode == MODE_NONE ? LINK_CLOSED : LINK_OPENING, std::memory_order_release);
    ObserveState(LINK_CLOSED);
    // SetTarget hands over both the list name and the device node. The HID link keeps only the
    // node.
    if (IConnection* c = Connection(mode)) {
        c->SetTarget(requested, node);
        c->Start();
    } else if (mode != MODE_NONE) {
        // No boot-loader connection is plugged in: say so instead of pretending to connect.
        LogMessage(m_log, __FILE__, __LINE__, LOG_WARNING, "%s: %s", requested.c_str(),
                   mode == MODE_DFU ? "the DFU boot loader connection is not available"
                                    : "the serial boot loader connection is not available");
        // With no connection object the state falls back to closed, and the final notification
        // reports no device instead of connecting.
        m_lastState.store(LINK_CLOSED, std::memory_order_release);
        param = CONNECTION_NO_DEVICE;
    }
    Notify(DEVICE_NOTIFY_CONNECTION, param);
    m_ticking = true;
}

void CHardwarePoller::Tick()
{
    const int32_t mode = Mode();
    IConnection* c = Connection(mode);
    // With no connection (MODE_NONE or a missing boot loader), the state is held at closed on
    // every tick.
    if (!c) {
        m_lastState.store(LINK_CLOSED, std::memory_order_release);
        ObserveState(LINK_CLOSED);
        return;
    }
    const int32_t s = c->State();
    // exchange returns the previous tick's state, so the switch can act on edges such as first
    // entering LINK_COMMUNICATING.
    const int32_t previous = m_lastState.exchange(s, std::memory_order_acq_rel);
    ObserveState(s);
    const bool bootLoader = mode == MODE_SERIAL_BOOTLOADER || mode == MODE_DFU;
    switch (s) {
    case LINK_COMMUNICATING:
        // Only the first tick in LINK_COMMUNICATING clears the flags and announces contact.
        // Clearing m_identityReported there lets a boot loader's identity be announced once per
        // contact.
        if (previous != LINK_COMMUNICATING) {
            m_lostReported = m_connectingReported = false;
            m_failureLog.Clear();
            Notify(DEVICE_NOTIFY_CONNECTION, bootLoader ? CONNECTION_BOOTLOADER_COMMUNICATING : CONNECTION_COMMUNICATING);
            m_identityReported = false;
        }
        // A boot loader sends no identity record: once it has said who it is, its contact is
        // what tells the frame which board it is serving (the frame logs it and lays out the
        // panes of that board's kind).
        if (bootLoader && !m_identityReported && c->Identified()) {
            m_identityReported = true;
            Notify(DEVICE_NOTIFY_IDENTITY, 0);
        }
        break;
    case LINK_FAILED: {
        const std::string text = c->FailureText();
        // Marking the loss as reported keeps later LINK_ERROR_BEFORE_CONTACT ticks silent until
        // contact returns or a new selection is made.
        m_lostReported = true;
        m_device.Reset();
        c->Restart();
        // The reason goes to the log before anyone hears of the loss, so whoever reacts to
        // the notification finds it there.
        LogFailure(text);
        Notify(DEVICE_NOTIFY_CONNECTION, CONNECTION_LOST);
        break;
    }
    case LINK_ERROR_BEFORE_CONTACT: {
        const std::string text = c->FailureText();
        c->Reset();
        // Errors before contact repeat while no board answers. They are logged and reported as
        // connecting only once per selection or contact, and not at all after a loss.
        if (!m_lostReported && !m_connectingReported) {
            m_connectingReported = true;
            LogFailure(text);
            Notify(DEVICE_NOTIFY_CONNECTION, bootLoader ? CONNECTION_BOOTLOADER_CONNECTING : CONNECTION_CONNECTING);
        }
        break;
    }
    // This handles the case like LINK_FAILED, except that the connection is Reset instead of
    // Restarted.
    case LINK_ERROR_AFTER_CONTACT: {
        const std::string text = c->FailureText();
        m_lostReported = true;
        m_device.Reset();
        c->Reset();
        LogFailure(text);
        Notify(DEVICE_NOTIFY_CONNECTION, CONNECTION_LOST);
        break;
    }
    default: break;
    }
}

void CHardwarePoller::RunTickTask()
{
    // The mutex is held across the call, so SetTickTask blocks until a task in progress has
    // returned.
    std::lock_guard lock(m_tickTaskMutex);
    if (m_tickTask)
        m_tickTask();
}

void CHardwarePoller::Notify(int64_t code, int64_t param)
{
    // With no sink, notifications are dropped.
    if (m_mainFrame)
        m_mainFrame->Post(Notification{WM_DEVICE_NOTIFY, code, param, {}});
}

void CHardwarePoller::LogFailure(const std::string& text)
{
    // The filter uses the current time to decide whether this text is logged. An empty result
    // suppresses the line.
    if (auto line = m_failureLog.Filter(text, CFailureLogFilter::Clock::now()))
        LogMessage(m_log, __FILE__, __LINE__, LOG_ERROR, "%s", line->c_str());
}

void CHardwarePoller::ObserveState(int32_t state)
{
    // Only changes reach the observer. m_observedState holds the last value passed on and starts
    // at LINK_CLOSED.
    if (state == m_observedState)
        return;
    m_observedState = state;
    if (m_stateObserver)
        m_stateObserver(state);
}

// ---------------------------------------------------------------- lists and selection

void CHardwarePoller::RefreshDeviceLists()
{
    // Without discovery, the lists stay as they are and nothing is requested.
    if (!m_discovery)
        return;
    bool changed;
    bool reselect = false;
    {
        std::lock_guard lock(m_listMutex);
        // Enumeration runs under m_listMutex, so readers never see a half-built set of lists.
        DeviceLists fresh = EnumerateDeviceLists(*m_discovery);
        changed = !(fresh == m_lists);
        m_lists = std::move(fresh);

        auto holds = [&](const std::vector<DeviceListEntry>& list) {
            return std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.name == m_activePort; });
        };
        // This also fires while "None" is active, unless an entry has an empty name. Example: "A"
        // is unplugged, hid holds "B" and dfu is empty, so "B" is requested and the select event
        // set.
        if (!holds(m_lists.com) && !holds(m_lists.hid) && !holds(m_lists.dfu)) {
            // A board that went away makes room for another, a boot loader first.
            m_requestedPort = !m_lists.dfu.empty()   ? m_lists.dfu.front().name
                              : !m_lists.hid.empty() ? m_lists.hid.front().name
                              : !m_lists.com.empty() ? m_lists.com.front().name
                                                     : std::string();
            reselect = true;
        }
    }
    // Posted and signalled after the lock is released: whoever handles them may take it.
    if (changed)
        Notify(DEVICE_NOTIFY_LIST_CHANGED, 0);
    if (reselect)
        m_select.Set();
}

// The names are flattened in the order COM, HID, DFU. A name present in two lists appears twice.
std::vector<std::string> CHardwarePoller::DeviceList() const
{
    std::lock_guard lock(m_listMutex);
    std::vector<std::string> names;
    for (const auto* list : {&m_lists.com, &m_lists.hid, &m_lists.dfu})
        for (const auto& e : *list)
            names.push_back(e.name);
    return names;
}

DeviceLists CHardwarePoller::Lists() const
{
    std::lock_guard lock(m_listMutex);
    return m_lists;
}

// The name is not checked against the lists. An unknown name ends in MODE_NONE when the poller
// thread selects it.
void CHardwarePoller::SelectPort(const std::string& name)
{
    {
        std::lock_guard lock(m_listMutex);
        m_requestedPort = name;
    }
    m_select.Set();
}

void CHardwarePoller::SetBootLoaderWanted(bool wanted) { m_bootLoaderWanted.store(wanted ? 1 : 0, std::memory_order_release); }

std::string CHardwarePoller::ActivePort() const
{
    std::lock_guard lock(m_listMutex);
    return m_activePort;
}

std::string CHardwarePoller::RequestedPort() const
{
    std::lock_guard lock(m_listMutex);
    return m_requestedPort;
}

std::string CHardwarePoller::FailureText() const
{
    // Read from the poller's own view of the mode; a connection object outlives any switch.
    IConnection* c = Connection(Mode());
    return c ? c->FailureText() : std::string();
}
