/*
 * Runs one simulated board on its own thread around a shared CBoardModel, leaving the transport to
 * a subclass. Start builds the main-board or card subclass, checks its transport and opens the
 * trace, and only then starts the thread. Each loop turn holds m_mutex while it does the timed
 * work, arms the timerfd for the earliest deadline and gathers the transport's fds. It then polls
 * without the lock and hands transport events back under it. Callers change the model or faults
 * under the same lock and write the wake eventfd so the loop recomputes its deadline; subclasses
 * turn received frames into Exchange calls.
 */
#include "sim/SimulatedBoard.h"

#include <cerrno>
#include <cstring>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include "sim/SimulatedCard.h"
#include "sim/SimulatedMainBoard.h"

namespace {

int64_t WallClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void Drain(int fd)
{
    uint64_t v;
    // The fds are non-blocking, so this reads until nothing is left and read fails.
    while (::read(fd, &v, sizeof v) > 0) {
    }
}

std::optional<CSimulatedBoard::TimePoint> Earliest(std::optional<CSimulatedBoard::TimePoint> a,
                                                    std::optional<CSimulatedBoard::TimePoint> b)
{
    // A nullopt means nothing is due, so it loses to any time.
    if (!a)
        return b;
    if (!b)
        return a;
    return std::min(*a, *b);
}

} // namespace

std::unique_ptr<CSimulatedBoard> CSimulatedBoard::Start(const SimulatedBoardOptions& options, std::string& error)
{
    std::unique_ptr<CSimulatedBoard> board;
    if (options.kind == BoardKind::Main)
        board.reset(new CSimulatedMainBoard(options));
    else
        board.reset(new CSimulatedCard(options));
    // Ready comes before Begin, so a board whose transport failed never starts a thread. The trace
    // file opens before the thread can record anything.
    if (!board->Ready(error))
        return nullptr;
    if (!options.tracePath.empty() && !board->m_trace.OpenFile(options.tracePath, error))
        return nullptr;
    if (!board->Begin(error))
        return nullptr;
    return board;
}

CSimulatedBoard::CSimulatedBoard(const SimulatedBoardOptions& options)
    : m_model(options.kind, Clock::now(), options.clockSet, WallClockMs()), m_statusPeriod(options.statusPeriod),
      m_started(Clock::now()), m_kind(options.kind), m_onPlugged(options.onPlugged)
{
    for (const FaultSpec& f : options.faults)
        m_faults.Add(f);
    if (const std::optional<int> lifetime = m_faults.TestModeLifetimeMs())
        m_model.SetTestModeDropAfter(std::chrono::milliseconds(*lifetime));
}

CSimulatedBoard::~CSimulatedBoard()
{
    // This has to run before the fds close, since the thread polls them. When the derived
    // destructor already stopped the thread, it returns at once.
    Stop();
    for (int fd : {m_stopFd, m_wakeFd, m_timerFd})
        if (fd >= 0)
            ::close(fd);
}

bool CSimulatedBoard::Begin(std::string& error)
{
    m_stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_timerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (m_stopFd < 0 || m_wakeFd < 0 || m_timerFd < 0) {
        error = std::string("simulated board: ") + std::strerror(errno);
        return false;
    }
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CSimulatedBoard::Stop()
{
    if (!m_thread.joinable())
        return;
    const uint64_t one = 1;
    // The loop checks fds[0] first, so it ends even when other fds are ready as well.
    [[maybe_unused]] ssize_t n = ::write(m_stopFd, &one, sizeof one);
    m_thread.join();
}

void CSimulatedBoard::Wake()
{
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(m_wakeFd, &one, sizeof one);
}

std::string CSimulatedBoard::DevicePath() const
{
    std::lock_guard lock(m_mutex);
    return m_devicePath;
}

void CSimulatedBoard::SetDevicePath(std::string path)
{
    m_devicePath = std::move(path);
    // The card calls this with m_mutex held, and an empty path, meaning unplugged, never triggers
    // the callback.
    if (!m_devicePath.empty() && m_onPlugged)
        m_onPlugged(m_devicePath);
}

void CSimulatedBoard::Edit(const std::function<void(CBoardModel&)>& edit)
{
    {
        std::lock_guard lock(m_mutex);
        edit(m_model);
    }
    // The lock is released before waking, so the thread can take it as soon as poll returns.
    Wake();
}

void CSimulatedBoard::Inspect(const std::function<void(const CBoardModel&)>& look) const
{
    std::lock_guard lock(m_mutex);
    look(m_model);
}

void CSimulatedBoard::ClearFaults()
{
    std::lock_guard lock(m_mutex);
    m_faults.Clear();
}

void CSimulatedBoard::AddFault(const FaultSpec& fault)
{
    {
        std::lock_guard lock(m_mutex);
        if (fault.trigger == FaultTrigger::After) {
            // "after" counts from now for a fault added while the board runs
            FaultSpec f = fault;
            // DueAt measures from m_started, so a fault set for 100 ms after, added 2500 ms into
            // the run, is stored as 2600.
            f.triggerValue += static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_started).count());
            m_faults.Add(f);
        } else {
            m_faults.Add(fault);
        }
        if (const std::optional<int> lifetime = m_faults.TestModeLifetimeMs())
            m_model.SetTestModeDropAfter(std::chrono::milliseconds(*lifetime));
    }
    Wake();
}

void CSimulatedBoard::SetStatusPeriod(std::chrono::milliseconds period)
{
    {
        std::lock_guard lock(m_mutex);
        // A zero or negative period becomes 1 ms.
        m_statusPeriod = std::max(period, std::chrono::milliseconds(1));
    }
    Wake();
}

CSimulatedBoard::Exchanged CSimulatedBoard::Exchange(uint8_t command, std::span<const uint8_t> payload,
                                                     std::optional<uint8_t> refuse, TimePoint now)
{
    Exchanged out;
    // Every exchange is counted, even an unresponsive one, so exchange-numbered triggers see each
    // of them.
    out.faults = m_faults.AtExchange(command, ++m_exchanges);
    // An unresponsive model sends nothing, but its faults are still returned for the caller to
    // apply.
    if (!m_model.Responsive(now))
        return out;
    // A fault's error code wins over the transport's refusal, which wins over the model's
    // handling.
    BoardAnswer answer = out.faults.errorCode ? ErrorAnswer(command, *out.faults.errorCode)
                         : refuse             ? ErrorAnswer(command, *refuse)
                                              : m_model.Handle(command, payload, now);
    // The restart comes after the answer is built, so the answer reflects the model before the
    // restart.
    if (out.faults.restart)
        m_model.Restart(now, RESET_CAUSE_SOFTWARE, SHUTDOWN_REBOOT);
    if (!out.faults.noAnswer && !out.faults.unplugMs)
        out.answer = std::move(answer);
    return out;
}

void CSimulatedBoard::ApplyEventFaults(const ExchangeFaults& faults, TimePoint now)
{
    if (faults.testExit)
        m_model.DropTestMode(now);
    if (faults.hidSilenceMs)
        SilencePushes(std::chrono::milliseconds(*faults.hidSilenceMs), now);
    if (faults.unplugMs) {
        ClearOutput();
        // A zero time unplugs with no replug. Queued output is cleared first so nothing from
        // before goes out later.
        Unplug(*faults.unplugMs > 0 ? std::optional(std::chrono::milliseconds(*faults.unplugMs)) : std::nullopt, now);
    }
}

void CSimulatedBoard::QueueOutput(TimePoint due, std::vector<uint8_t> bytes)
{
    // Output stays in order: a 150 ms late answer queued at t, then an on-time one queued at t+10,
    // both go out at t+150, first then second.
    if (!m_output.empty())
        due = std::max(due, m_output.back().due);
    m_output.push_back({due, std::move(bytes)});
}

std::optional<CSimulatedBoard::TimePoint> CSimulatedBoard::DoDueWork(TimePoint now)
{
    const int64_t sinceStart = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_started).count();
    const ExchangeFaults timed = m_faults.DueAt(sinceStart);
    if (timed.restart)
        m_model.Restart(now, RESET_CAUSE_SOFTWARE, SHUTDOWN_REBOOT);
    ApplyEventFaults(timed, now);

    std::size_t sent = 0;
    while (sent < m_output.size() && m_output[sent].due <= now) {
        // Traced first: whoever reads the answer may look at the trace straight away.
        m_trace.Record(true, m_output[sent].bytes);
        SendOutput(m_output[sent].bytes);
        ++sent;
    }
    m_output.erase(m_output.begin(), m_output.begin() + static_cast<std::ptrdiff_t>(sent));

    // The next wake is the earliest of the model's, the transport's, the first queued output's and
    // the next timed fault's.
    std::optional<TimePoint> next = Earliest(m_model.Advance(now), OnTime(now));
    if (!m_output.empty())
        next = Earliest(next, m_output.front().due);
    if (const auto due = m_faults.NextDueMs())
        next = Earliest(next, m_started + std::chrono::milliseconds(*due));
    return next;
}

void CSimulatedBoard::Run()
{
    std::vector<pollfd> fds;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            const std::optional<TimePoint> next = DoDueWork(Clock::now());
            // A zeroed itimerspec, as left when nothing is due, disarms the timer, so poll then
            // waits only on the fds.
            itimerspec wakeAt{};
            if (next) {
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(next->time_since_epoch()).count();
                // An absolute time already past fires at once; 0 would disarm instead.
                wakeAt.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
                wakeAt.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
                if (wakeAt.it_value.tv_sec == 0 && wakeAt.it_value.tv_nsec == 0)
                    wakeAt.it_value.tv_nsec = 1;
            }
            ::timerfd_settime(m_timerFd, TFD_TIMER_ABSTIME, &wakeAt, nullptr);
            // The three fixed fds sit at positions 0 to 2, and the transport's follow from
            // position 3.
            fds.assign({{m_stopFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}, {m_timerFd, POLLIN, 0}});
            AddPollFds(fds);
        }
        // Polling happens without the lock, so Edit, Inspect and the others can proceed while the
        // board waits.
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents)
            break;
        if (fds[1].revents)
            Drain(m_wakeFd);
        if (fds[2].revents)
            Drain(m_timerFd);
        std::lock_guard lock(m_mutex);
        OnPollEvents(std::span<const pollfd>(fds).subspan(3), Clock::now());
    }
    // The transport closes on this thread, so DevicePath reads empty once Stop returns.
    std::lock_guard lock(m_mutex);
    CloseTransport();
    m_devicePath.clear();
}
