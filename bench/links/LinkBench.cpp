// bench_links: how close the links come to their design limits.
//   exchange rate     commands answered per second with a command always pending, against the
//                     limit of one command per 20 ms tick (50/s): ratio
//   keep-alive        spacing between a card's answer and the next keep-alive: median and 95th
//                     percentile against the 51..71 ms window
//   idle CPU          CPU time of this process (poller and link threads) over 10 s with a
//                     connected, idle card and main board: per cent of one core, and its ratio
//                     to the floor the design sets on this machine: two threads woken by a 20 ms
//                     timer that do nothing else (measured in the same run)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <poll.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/NotifySink.h"
#include "base/ServiceLog.h"
#include "base/TickTimer.h"
#include "links/FixedDeviceList.h"
#include "links/HardwarePoller.h"
#include "protocol/CommandSet.h"
#include "test/support/SimProcess.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr int kTick = 20;

class CNullSink final : public INotifySink {
public:
    void Post(Notification) override {}
};

struct Connection {
    CServiceLog log;
    CNullSink sink;
    std::unique_ptr<CHardwarePoller> poller;
    std::mutex mutex;
    std::vector<std::pair<TraceDirection, Clock::time_point>> frames;
    std::atomic<bool> recording{false};

    explicit Connection(DeviceLists lists)
    {
        poller = std::make_unique<CHardwarePoller>(&sink, log, std::make_unique<CFixedDeviceList>(std::move(lists)));
        poller->SetLinkTrace([this](TraceDirection d, std::span<const uint8_t>) {
            if (!recording)
                return;
            std::lock_guard lock(mutex);
            frames.emplace_back(d, Clock::now());
        });
        poller->Start();
    }
    ~Connection() { poller->Stop(); }
    bool WaitIdle(std::chrono::milliseconds limit)
    {
        const auto end = Clock::now() + limit;
        CDevice& d = poller->Device();
        while (Clock::now() < end) {
            if (d.Identified() && !d.AnyWritePending() && d.AllChannelsIdle() &&
                poller->LinkState() == LINK_COMMUNICATING &&
                (d.DeviceType() == DEVICE_TYPE_MAIN || d.GetRunState() == RUN_STATE_RUNNING))
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
};

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Two threads that only wait for their 20 ms timerfd, for `seconds`: CPU per cent of one core.
double BareTickCpu(int seconds)
{
    auto ticker = [seconds] {
        CTickTimer timer;
        timer.Arm(kTick, kTick);
        for (int i = 0; i < seconds * 1000 / kTick; ++i) {
            pollfd p{timer.Fd(), POLLIN, 0};
            ::poll(&p, 1, -1);
            timer.Clear();
        }
    };
    const double cpu0 = CpuSeconds();
    std::thread a(ticker), b(ticker);
    a.join();
    b.join();
    return (CpuSeconds() - cpu0) / seconds * 100.0;
}

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * (v.size() - 1) + 0.5)];
}

} // namespace

int main()
{
    CSimProcess relay(OLVANE_SIM_PATH, {"--kind", "relay"});
    if (relay.Device().empty()) {
        std::fprintf(stderr, "bench_links: olvane-sim did not start\n");
        return 1;
    }
    auto cardConnection = std::make_unique<Connection>(DeviceLists{{{"relay", relay.Device()}}, {}, {}});
    Connection& card = *cardConnection;
    if (!card.WaitIdle(10s)) {
        std::fprintf(stderr, "bench_links: the relay card never settled\n");
        return 1;
    }

    // Keep-alive spacing: answer received -> next keep-alive sent, idle card.
    card.recording = true;
    std::this_thread::sleep_for(10s);
    card.recording = false;
    std::vector<double> spacing;
    {
        std::lock_guard lock(card.mutex);
        for (std::size_t i = 1; i < card.frames.size(); ++i)
            if (card.frames[i].first == TraceDirection::Transmit && card.frames[i - 1].first == TraceDirection::Receive)
                spacing.push_back(std::chrono::duration<double, std::milli>(card.frames[i].second -
                                                                            card.frames[i - 1].second).count());
    }
    const double median = Percentile(spacing, 0.5), p95 = Percentile(spacing, 0.95);
    const auto inWindow = std::count_if(spacing.begin(), spacing.end(), [](double ms) { return ms > 50.5 && ms < 71.5; });

    // Idle CPU, card alone (same 10 s as above would include the trace hook; measured again).
    double cpu0 = CpuSeconds();
    std::this_thread::sleep_for(10s);
    const double cardCpu = (CpuSeconds() - cpu0) / 10.0 * 100.0;

    // Exchange rate: a read kept pending for 5 s.
    CDevice& d = card.poller->Device();
    std::atomic<bool> busy{true};
    std::atomic<long> answered{0};
    std::thread raiser([&] {
        while (busy) {
            if (!d.IsPending(CMD_READ_RELAY_CONFIGURATION)) {
                ++answered;
                d.RequestRead(CMD_READ_RELAY_CONFIGURATION);
            }
            std::this_thread::sleep_for(200us);
        }
    });
    card.recording = true;
    {
        std::lock_guard lock(card.mutex);
        card.frames.clear();
    }
    const auto start = Clock::now();
    std::this_thread::sleep_for(5s);
    card.recording = false;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    busy = false;
    raiser.join();
    std::size_t sent;
    {
        std::lock_guard lock(card.mutex);
        sent = static_cast<std::size_t>(std::count_if(card.frames.begin(), card.frames.end(),
                                                      [](auto& f) { return f.first == TraceDirection::Transmit; }));
    }
    const double rate = sent / seconds;
    cardConnection.reset(); // the main board is measured on its own

    // Idle CPU with the main board over its socket (pushed status every 100 ms).
    const std::string socket = "/tmp/olvane-bench-" + std::to_string(::getpid()) + ".sock";
    CSimProcess main(OLVANE_SIM_PATH, {"--kind", "main", "--socket", socket});
    double mainCpu = -1;
    {
        Connection board({{}, {{"main", "unix:" + socket, kMainBoardVendorId, kMainBoardProductId}}, {}});
        if (board.WaitIdle(10s)) {
            cpu0 = CpuSeconds();
            std::this_thread::sleep_for(10s);
            mainCpu = (CpuSeconds() - cpu0) / 10.0 * 100.0;
        }
    }

    const double floorCpu = BareTickCpu(10);
    std::printf("exchange rate (relay card, pty)   %.1f commands/s; design limit 50/s (one per 20 ms tick); ratio %.3f\n",
                rate, rate / 50.0);
    std::printf("keep-alive spacing (%zu samples)  median %.1f ms, 95th percentile %.1f ms; window 51..71 ms; "
                "%.1f%% inside\n",
                spacing.size(), median, p95, 100.0 * inWindow / std::max<std::size_t>(1, spacing.size()));
    std::printf("idle CPU floor (2 bare 20 ms ticks) %.3f%% of one core over 10 s\n", floorCpu);
    std::printf("idle CPU, relay card over pty     %.3f%% of one core over 10 s; ratio to the floor %.2f\n", cardCpu,
                cardCpu / floorCpu);
    if (mainCpu >= 0)
        std::printf("idle CPU, main board over socket  %.3f%% of one core over 10 s; ratio to the floor %.2f\n",
                    mainCpu, mainCpu / floorCpu);
    else
        std::printf("idle CPU, main board over socket  not measured: the board never settled\n");
    return 0;
}
