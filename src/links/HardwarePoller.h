#pragma once
// CHardwarePoller owns everything that talks to hardware: the one CDevice, the serial link, the
// HID link, the boot-loader connections, and the lists of ports and devices discovery found.
// The user picks an entry of the device list; the poller works out which connection serves it
// (its mode), starts that connection, and supervises it every 20 ms from its own thread:
// it reports the connection state, logs failures, restarts or resets a failed connection and
// resets CDevice when contact is lost.
//
// Threads: the poller thread waits in one poll() on its stop and select events, its 20 ms tick
// and discovery's hot-plug fd (that order of precedence). Connections are started and stopped
// only on that thread. Every notification (WM_DEVICE_NOTIFY 1, 2, 4) is posted through
// INotifySink as a copy, never sent and waited for: nothing here ever waits for the UI thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/EventFd.h"
#include "base/LinkThread.h"
#include "base/TickTimer.h"
#include "links/Connection.h"
#include "links/DeviceDiscovery.h"
#include "links/FailureLogFilter.h"
#include "links/HidTransport.h"
#include "links/LinkStatus.h"
#include "links/LinkTrace.h"
#include "protocol/Device.h"

class CServiceLog;
class INotifySink;
class CSerialLink;
class CHidLink;

enum ConnectionMode : int32_t {
    MODE_NONE = 0,
    MODE_SERIAL_DEVICE = 1,
    MODE_SERIAL_BOOTLOADER = 2,
    MODE_HID_DEVICE = 3,
    MODE_DFU = 4,
};

// Opens a HID device node: "/dev/hidrawN", "unix:PATH" (olvane-sim in another process), or
// whatever a caller's own factory understands (an in-process simulated board). nullptr when
// the node is not one it knows.
using HidTransportFactory = std::function<std::unique_ptr<IHidTransport>(const std::string& node)>;
std::unique_ptr<IHidTransport> OpenHidTransport(const std::string& node);

class CHardwarePoller {
public:
    static constexpr int kFirstTickMs = 1000;
    static constexpr int kTickMs = 20;

    // `mainFrame` receives every notification of the poller and of CDevice; `discovery` gives
    // the lists (and hot-plug events) the poller chooses from.
    CHardwarePoller(INotifySink* mainFrame, CServiceLog& log, std::unique_ptr<IDeviceEnumerator> discovery,
                    HidTransportFactory hidTransports = OpenHidTransport);
    ~CHardwarePoller(); // stops the thread and the connection
    CHardwarePoller(const CHardwarePoller&) = delete;
    CHardwarePoller& operator=(const CHardwarePoller&) = delete;

    // ---- set-up, before Start ----
    // Sees every frame and report of the serial and HID links.
    void SetLinkTrace(LinkTrace trace);
    // Called on the poller thread with each link state the poller sees change at a tick (and
    // 0 when a port change stops the connection). Must not block.
    void SetLinkStateObserver(std::function<void(int32_t)> observer);
    // The boot-loader processes are connections of their own (a card's serial boot loader,
    // the main board's DFU process), plugged in by the program; until then selecting such an
    // entry connects nothing and says so.
    void SetBootLoaderConnection(std::unique_ptr<IConnection> connection);
    void SetDfuConnection(std::unique_ptr<IConnection> connection);
    // Runs on the poller thread at every tick, after the connection's supervision, whatever the
    // mode: the running cycle test's timing check. It must not block. May be set or cleared
    // (empty) while the poller runs; once the call returns, an old task is not called again.
    void SetTickTask(std::function<void()> task);

    // ---- life ----
    // Starts the poller thread: the device lists are refreshed at once (which selects the
    // first DFU device, else main board, else COM port) and the first tick comes after 1 s.
    // False when it is already running.
    bool Start();
    // Sets the stop event and waits for the thread; the active connection is stopped and
    // CDevice reset on the way out.
    void Stop();
    // True while the poller thread is inside its loop.
    bool Started() const { return m_started.load(std::memory_order_acquire) != 0; }

    // The scheduler every link shares; panes and dialogs raise its flags and read its image.
    CDevice& Device() { return m_device; }
    const CDevice& Device() const { return m_device; }

    // ---- device list (any thread) ----
    // Runs the three enumerations, posts (2, 0) when a list changed and, when the active entry
    // has gone, requests the first DFU, else HID, else COM entry (or none).
    void RefreshDeviceLists();
    // The names the combo box shows after "None": COM ports, then HID devices, then DFU devices.
    std::vector<std::string> DeviceList() const;
    DeviceLists Lists() const;

    // ---- selection (any thread) ----
    // Requests an entry by its exact name ("" for "None") and sets the select event; the
    // poller thread carries the change out.
    void SelectPort(const std::string& name);
    // When set, a COM entry is served by the serial boot loader instead of the serial link.
    // Takes effect at the next selection.
    void SetBootLoaderWanted(bool wanted);
    bool BootLoaderWanted() const { return m_bootLoaderWanted.load(std::memory_order_acquire) != 0; }
    std::string ActivePort() const;
    std::string RequestedPort() const;

    // ---- connection state (any thread) ----
    int32_t Mode() const { return m_mode.load(std::memory_order_acquire); }
    // The link state seen at the last tick (LINK_CLOSED..LINK_ERROR_AFTER_CONTACT).
    int32_t LinkState() const { return m_lastState.load(std::memory_order_acquire); }
    // The active connection's failure text, empty when it has none.
    std::string FailureText() const;

private:
    void Run();
    void SelectRequestedPort();
    void StopConnection();
    void Tick();
    IConnection* Connection(int32_t mode) const;
    void Notify(int64_t code, int64_t param);
    void LogFailure(const std::string& text);
    void ObserveState(int32_t state);
    void RunTickTask();

    INotifySink* m_mainFrame;
    CServiceLog& m_log;
    CDevice m_device;
    std::unique_ptr<IDeviceEnumerator> m_discovery;
    std::unique_ptr<CSerialLink> m_serialLink;
    std::unique_ptr<CHidLink> m_hidLink;
    std::unique_ptr<IConnection> m_bootLoader;
    std::unique_ptr<IConnection> m_dfu;
    std::function<void(int32_t)> m_stateObserver;
    std::mutex m_tickTaskMutex; // held while the task runs, so clearing it waits for a call in flight
    std::function<void()> m_tickTask;

    CLinkThread m_thread;
    CEventFd m_select;
    CTickTimer m_timer;
    std::atomic<int32_t> m_started{0};
    std::atomic<int32_t> m_mode{MODE_NONE};
    std::atomic<int32_t> m_lastState{LINK_CLOSED};
    std::atomic<int32_t> m_bootLoaderWanted{0};

    // Poller thread only.
    bool m_ticking = false;
    bool m_lostReported = false;
    bool m_connectingReported = false;
    bool m_identityReported = false; // a boot loader's identity, once per contact
    int32_t m_observedState = LINK_CLOSED;
    CFailureLogFilter m_failureLog;

    // One lock for the lists and the port names: held for a whole refresh and each lookup.
    mutable std::mutex m_listMutex;
    DeviceLists m_lists;
    std::string m_activePort;
    std::string m_requestedPort;
};
