#pragma once
// CSimulatedBoard: one simulated board served on its own thread through the transport the real
// board uses: a relay or sensor card on a pseudo-terminal, the main board as HID reports on a
// SOCK_SEQPACKET socket (a socketpair for this process, a listening socket for others).
//
// The serving thread waits in one poll() on its stop and wake eventfds, one timerfd armed for
// the next thing due (a pushed status, a late answer, a test state, a timed fault) and the
// transport's fds; it never sleeps.
//
//   std::string error;
//   auto board = CSimulatedBoard::Start({.kind = BoardKind::Relay}, error);
//   port.Open(board->DevicePath());                       // a card: the pty slave
//   auto hid = mainBoard->CreateHidTransport();           // the main board, in this process
//   board->Edit([](CBoardModel& m) { m.SetErrorFlags(0x0002); });
//   board->AddFault(*ParseFaultSpec("late:150@cmd=21", BoardKind::Relay, error));
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

#include "links/HidTransport.h"
#include "sim/BoardModel.h"
#include "sim/FaultPlan.h"
#include "sim/FrameTrace.h"

struct SimulatedBoardOptions {
    BoardKind kind = BoardKind::Main;
    std::string socketPath; // main board: listen here as well (empty: this process only)
    std::string tracePath;  // also write the trace to this file
    bool clockSet = true;
    std::chrono::milliseconds statusPeriod{100}; // main board: MAIN_STATUS push period
    std::vector<FaultSpec> faults;
    // Called on the board's thread with the new DevicePath() whenever the board is plugged in
    // (at the start and after an unplug fault ends). It must not call back into the board.
    std::function<void(const std::string&)> onPlugged;
};

class CSimulatedBoard {
public:
    using Clock = CBoardModel::Clock;
    using TimePoint = CBoardModel::TimePoint;

    // Starts the board; nullptr with `error` set when its transport cannot be created.
    static std::unique_ptr<CSimulatedBoard> Start(const SimulatedBoardOptions& options, std::string& error);
    virtual ~CSimulatedBoard();
    CSimulatedBoard(const CSimulatedBoard&) = delete;
    CSimulatedBoard& operator=(const CSimulatedBoard&) = delete;

    // Ends the serving thread and closes the transport; the board is unplugged for good.
    void Stop();
    BoardKind Kind() const { return m_kind; }
    // A card: the pty slave the PC opens. The main board: its socket path (empty when it
    // serves this process only). Empty while unplugged.
    std::string DevicePath() const;
    // The main board: a HID transport to it through a socketpair; nullptr for a card.
    virtual std::unique_ptr<IHidTransport> CreateHidTransport() { return nullptr; }

    // Runs `edit` on the board's model under its lock, then lets the board act on it.
    void Edit(const std::function<void(CBoardModel&)>& edit);
    // Runs `look` on the board's model under its lock, changing nothing.
    void Inspect(const std::function<void(const CBoardModel&)>& look) const;
    void AddFault(const FaultSpec& fault);
    // Drops every fault added so far.
    void ClearFaults();
    void SetStatusPeriod(std::chrono::milliseconds period);
    std::vector<TraceEntry> Trace() const { return m_trace.Entries(); }
    void ClearTrace() { m_trace.Clear(); }
    uint64_t ExchangeCount() const { return m_exchanges.load(); }

protected:
    explicit CSimulatedBoard(const SimulatedBoardOptions& options);
    bool Begin(std::string& error);

    // One exchange as the board sees it: nullopt when no answer goes back. `refuse` is the
    // error code of a frame the transport already found bad.
    struct Exchanged {
        std::optional<BoardAnswer> answer;
        ExchangeFaults faults;
    };
    Exchanged Exchange(uint8_t command, std::span<const uint8_t> payload, std::optional<uint8_t> refuse,
                       TimePoint now);
    void SetDevicePath(std::string path);
    // Queues bytes to go out at `due`, never before bytes queued earlier.
    void QueueOutput(TimePoint due, std::vector<uint8_t> bytes);
    void ClearOutput() { m_output.clear(); }

    // ---- the transport, on the board's thread with m_mutex held ----
    virtual void AddPollFds(std::vector<pollfd>& fds) = 0;
    virtual void OnPollEvents(std::span<const pollfd> fds, TimePoint now) = 0;
    // Does what is due; returns when it next has something to do.
    virtual std::optional<TimePoint> OnTime(TimePoint now) = 0;
    // Sends bytes the trace already holds; false when they could not go out.
    virtual bool SendOutput(std::span<const uint8_t> bytes) = 0;
    virtual void Unplug(std::optional<std::chrono::milliseconds> replugAfter, TimePoint now) = 0;
    virtual void SilencePushes(std::chrono::milliseconds, TimePoint) {}
    virtual void CloseTransport() = 0;
    // False with `error` set when the transport could not be created.
    virtual bool Ready(std::string& error) const = 0;
    // Timed effects of faults met in an exchange or at their time.
    void ApplyEventFaults(const ExchangeFaults& faults, TimePoint now);

    mutable std::mutex m_mutex; // the model, the fault plan and the transport state
    CBoardModel m_model;
    CFaultPlan m_faults;
    CFrameTrace m_trace;
    std::chrono::milliseconds m_statusPeriod;
    TimePoint m_started;

private:
    struct Output {
        TimePoint due;
        std::vector<uint8_t> bytes;
    };
    void Run();
    std::optional<TimePoint> DoDueWork(TimePoint now);
    void Wake();

    BoardKind m_kind;
    std::function<void(const std::string&)> m_onPlugged;
    std::string m_devicePath;
    std::vector<Output> m_output;
    std::atomic<uint64_t> m_exchanges{0};
    int m_stopFd = -1;
    int m_wakeFd = -1;
    int m_timerFd = -1;
    std::thread m_thread;
};
