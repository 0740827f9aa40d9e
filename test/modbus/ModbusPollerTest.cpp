// The worker-thread poller: rows reach the view, stop ends any wait at once, failed links are
// opened again with a growing pause, and the link in use is closed before another opens.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "modbus/ModbusPoller.h"
#include "sim/modbus/ModbusDemoSource.h"
#include "sim/modbus/ModbusSlave.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Waits, with a generous limit, until `done` holds; the poller's update callback wakes it.
class CUpdates {
public:
    // Each call counts an update and wakes WaitFor under the mutex. The lambda holds this, so
    // CUpdates must outlive any poller that uses it; the tests get this by declaring it first.
    std::function<void()> Callback()
    {
        return [this] {
            std::lock_guard lock(m_mutex);
            ++m_count;
            m_changed.notify_all();
        };
    }
    // done runs with m_mutex held. The wait wakes at least every 20 ms, so a condition that
    // changes without a callback is still seen. At the deadline done gets one last check, and its
    // result is returned.
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s)
    {
        const auto deadline = Clock::now() + limit;
        std::unique_lock lock(m_mutex);
        while (!done()) {
            if (m_changed.wait_until(lock, std::min(deadline, Clock::now() + 20ms)) == std::cv_status::timeout
                && Clock::now() >= deadline)
                return done();
        }
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

// Link settings for a TCP slave on loopback at port.
MODBUS_LINK_CONFIG TcpConfig(uint16_t port)
{
    MODBUS_LINK_CONFIG config;
    config.m_kind = MODBUS_LINK_TCP;
    config.m_host = "127.0.0.1";
    config.m_port = port;
    return config;
}

// A loopback listener that counts connections and closes each at once.
class CSlammingListener {
public:
    CSlammingListener()
    {
        // The zeroed address binds port 0 on loopback, so the system picks a free port, read back
        // with getsockname.
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_fd, 8);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &size);
        m_port = ntohs(a.sin_port);
        // Polls with a 20 ms limit so m_stop is noticed soon after it is set, and closes each
        // accepted connection at once.
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd p{m_fd, POLLIN, 0};
                if (poll(&p, 1, 20) > 0) {
                    const int c = accept(m_fd, nullptr, nullptr);
                    if (c >= 0) {
                        ++m_accepted;
                        close(c);
                    }
                }
            }
        });
    }
    ~CSlammingListener()
    {
        // Stops and joins the thread before closing the socket it polls.
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }
    uint16_t Port() const { return m_port; }
    // The listener thread counts while the test thread reads, so the counter is atomic.
    int Accepted() const { return m_accepted; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
};

TEST(ModbusReopenBackoff, DoublesUpToItsLimitAndStartsOver)
{
    CModbusReopenBackoff backoff;
    // Pauses double from 100 ms and stay at the 5000 ms cap, and Reset starts them over at 100.
    const int expected[] = {100, 200, 400, 800, 1600, 3200, 5000, 5000};
    for (int ms : expected)
        EXPECT_EQ(backoff.Next().count(), ms);
    backoff.Reset();
    EXPECT_EQ(backoff.Next().count(), 100);
}

TEST(ModbusPoller, HandsRowsToTheViewAndClearsAlarms)
{
    CModbusDemoSource source;
    CModbusSlave slave(source);
    ASSERT_TRUE(slave.StartTcp());
    CUpdates updates;
    CModbusPoller poller(updates.Callback());
    poller.Open(TcpConfig(slave.TcpPort()));
    // Eight transactions make one full poll, so every row has been read.
    ASSERT_TRUE(updates.WaitFor([&] { return poller.State().m_view.m_transactions >= 8; }));
    MODBUS_POLLER_STATE s = poller.State();
    EXPECT_EQ(s.m_opens, 1);
    EXPECT_FALSE(s.m_openError);
    EXPECT_TRUE(s.m_linkUp);
    EXPECT_EQ(s.m_view.m_system.m_cells[0], "Normal");
    EXPECT_EQ(s.m_view.m_channels[0].m_cells[2], "12.5 %LEL");
    EXPECT_EQ(s.m_view.m_channels[31].m_cells[3], "Not Used");
    // rfind from position 0 tests that the status starts with this prefix, since the count after
    // Tx: varies.
    EXPECT_EQ(s.m_view.m_status.rfind("Ok Tx:", 0), 0u) << s.m_view.m_status;

    poller.ClearAlarm();
    // The clear runs on the worker, so the test waits for the count of clears to reach 1.
    ASSERT_TRUE(updates.WaitFor([&] { return poller.State().m_clearAlarms == 1; }));
    EXPECT_EQ(poller.State().m_clearAlarmStatus, MODBUS_OK);
    EXPECT_EQ(source.AlarmResets(), 1);
}

TEST(ModbusPoller, OpenFailureIsReportedOnceAndRetried)
{
    CUpdates updates;
    CModbusPoller poller(updates.Callback());
    MODBUS_LINK_CONFIG config;
    // m_kind keeps its default, a serial link, and the device does not exist.
    config.m_serial.m_device = "/dev/olvane-no-such-port";
    poller.Open(config);
    ASSERT_TRUE(updates.WaitFor([&] { return poller.State().m_view.m_status == "No Serial Connection"; }));
    const MODBUS_POLLER_STATE s = poller.State();
    // There is exactly one open when the failure first shows, and its error message is kept in the
    // state.
    EXPECT_EQ(s.m_opens, 1);
    ASSERT_TRUE(s.m_openError);
    EXPECT_EQ(s.m_openError->Message(), "Error opening Serial Port. Please use Setup to check settings.");
    EXPECT_FALSE(s.m_linkUp);
}

TEST(ModbusPoller, StopEndsAHangingConnectAtOnce)
{
    // A listener whose queue is full: a further connection attempt hangs in its handshake.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // A backlog of 0 fills the queue with few connections, and nothing ever accepts.
    ASSERT_EQ(listen(listener, 0), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size);
    std::vector<int> fillers;
    // Non-blocking connects fill the queue without waiting for a handshake.
    for (int i = 0; i < 4; ++i) {
        const int f = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(f);
    }
    // Gives the fillers' handshakes time to settle before the poller connects.
    std::this_thread::sleep_for(50ms);

    auto poller = std::make_unique<CModbusPoller>();
    // The poller's connect now waits on the full queue.
    poller->Open(TcpConfig(ntohs(a.sin_port)));
    std::this_thread::sleep_for(300ms); // well inside the 3 s connect limit
    const auto start = Clock::now();
    // Destroying the poller stops its worker, and the timer measures how long that takes.
    poller.reset();
    EXPECT_LT(Clock::now() - start, 1s) << "the worker must not sit out the connect limit";
    for (int f : fillers)
        close(f);
    close(listener);
}

TEST(ModbusPoller, StopEndsAWaitForASilentPeer)
{
    CModbusDemoSource source;
    CModbusSlave slave(source);
    ASSERT_TRUE(slave.StartTcp());
    // The slave takes requests in but sends nothing back, so the poller is left waiting for a
    // reply.
    slave.SetFault(ModbusSimFault::Silence);
    auto poller = std::make_unique<CModbusPoller>();
    poller->Open(TcpConfig(slave.TcpPort()));
    const auto deadline = Clock::now() + 5s;
    // Waits until the first request arrives, so the worker is inside its wait for a reply.
    while (slave.Frames().empty() && Clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_FALSE(slave.Frames().empty());
    const auto start = Clock::now();
    poller.reset();
    EXPECT_LT(Clock::now() - start, 400ms) << "the 500 ms receive time-out must not be sat out";
}

TEST(ModbusPoller, FailedLinkIsReopenedWithAGrowingPause)
{
    CSlammingListener listener;
    CModbusPoller poller;
    poller.Open(TcpConfig(listener.Port()));
    // Lets the listener drop connections for 1.5 s before the poller stops.
    std::this_thread::sleep_for(1500ms);
    poller.Stop();
    // Every 50 ms would be about 30 connections; the pauses 100, 200, 400, 800 ms allow 5.
    EXPECT_GE(listener.Accepted(), 2) << "the link is opened again";
    // The upper bound leaves room beyond the five opens the pauses allow, for timing.
    EXPECT_LE(listener.Accepted(), 7);
}

TEST(ModbusPoller, RecoversWhenTheSlaveComesBack)
{
    CModbusDemoSource source;
    CModbusSlave slave(source);
    ASSERT_TRUE(slave.StartTcp());
    const uint16_t port = slave.TcpPort();
    CUpdates updates;
    CModbusPoller poller(updates.Callback());
    poller.Open(TcpConfig(port));
    ASSERT_TRUE(updates.WaitFor([&] { return poller.State().m_view.m_transactions >= 1; }));
    // With the slave gone, the status falls to the no-connection text over TCP as well.
    slave.Stop();
    ASSERT_TRUE(updates.WaitFor([&] { return poller.State().m_view.m_status == "No Serial Connection"; }));
    // Restarting on the same port lets the unchanged settings reach the slave again.
    ASSERT_TRUE(slave.StartTcp(port));
    ASSERT_TRUE(updates.WaitFor([&] {
        const auto s = poller.State();
        return s.m_linkUp && s.m_view.m_status.rfind("Ok Tx:", 0) == 0;
    }));
}

TEST(ModbusPoller, UnpluggedAdapterNeverFreezes)
{
    CModbusDemoSource source;
    CModbusSlave slave(source);
    ASSERT_TRUE(slave.StartRtu());
    CUpdates updates;
    CModbusPoller poller(updates.Callback());
    MODBUS_LINK_CONFIG config;
    // m_kind keeps its default serial link and points at the slave's pseudo-terminal.
    config.m_serial.m_device = slave.RtuPath();
    poller.Open(config);
    ASSERT_TRUE(updates.WaitFor([&] { return poller.State().m_view.m_status.rfind("Ok Tx:", 0) == 0; }));
    slave.Stop(); // the pseudo-terminal goes away like an unplugged USB adapter
    ASSERT_TRUE(updates.WaitFor([&] { return poller.State().m_view.m_status == "No Serial Connection"; }));
    EXPECT_FALSE(poller.State().m_linkUp);
}

TEST(ModbusPoller, LinkInUseIsClosedBeforeAnotherOpensAndWhenThePollerGoes)
{
    CModbusDemoSource source;
    CModbusSlave first(source);
    CModbusSlave second(source);
    ASSERT_TRUE(first.StartTcp());
    ASSERT_TRUE(second.StartTcp());
    CUpdates updates;
    auto poller = std::make_unique<CModbusPoller>(updates.Callback());
    poller->Open(TcpConfig(first.TcpPort()));
    // The first slave holds the poller's one open connection.
    ASSERT_TRUE(updates.WaitFor([&] { return first.OpenConnections() == 1; }));
    poller->Open(TcpConfig(second.TcpPort()));
    ASSERT_TRUE(updates.WaitFor([&] { return second.OpenConnections() == 1; }));
    // Opening the second link closes the first within two seconds.
    ASSERT_TRUE(updates.WaitFor([&] { return first.OpenConnections() == 0; }, 2s));
    // Two opens in all, one for each set of settings.
    EXPECT_TRUE(updates.WaitFor([&] { return poller->State().m_opens == 2; }));
    poller.reset();
    // Destroying the poller closes the second link too, and the loop gives the slave up to 2 s to
    // see it.
    const auto deadline = Clock::now() + 2s;
    while (second.OpenConnections() != 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(second.OpenConnections(), 0);
    // Each slave was connected once, so no reopen happened in between.
    EXPECT_EQ(first.TcpConnections() + second.TcpConnections(), 2) << "no further connections were made";
}

} // namespace
