#pragma once
// The board commands' way to a board: the device given with -d is put into a fixed device
// list and served by the same hardware poller, links and CDevice as the desktop program. The
// service log goes to the data folder; every notification, log line and link state the poller
// sees is kept as an event stamped with the milliseconds since the start.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/NotifySink.h"
#include "cli/CliCommand.h"
#include "links/HardwarePoller.h"

class CSimulatedBoard;

struct CliEvent {
    enum class Kind { Notify, Log, Link };
    Kind kind = Kind::Notify;
    int64_t ms = 0;
    int64_t code = 0;  // Notify: WM_DEVICE_NOTIFY wParam
    int64_t param = 0; // Notify: lParam
    int level = 0;     // Log
    std::string text;  // Log: the message without date, time and source tag
    int32_t state = 0; // Link
};

// How long a board has for its identity or an answer, unless a command says otherwise.
inline constexpr std::chrono::milliseconds kCliAnswerWait{5000};

class CCliDevice final : public INotifySink {
public:
    // The preamble of every board command: DEV given (else the usage error), the board connected
    // and, unless `identity` is zero, identified within that time. CLI_OK with `board` set, or
    // the exit status once the failure is on stderr.
    static int Open(const std::optional<std::string>& device, const CliGlobals& globals,
                    std::chrono::milliseconds identity, std::unique_ptr<CCliDevice>& board);
    // The board behind DEV, served by the poller; or why it cannot be (a simulated board that
    // does not start, a trace file that cannot be created).
    static CResult<std::unique_ptr<CCliDevice>> Connect(const std::string& device, const CliGlobals& globals);
    ~CCliDevice() override;
    CCliDevice(const CCliDevice&) = delete;
    CCliDevice& operator=(const CCliDevice&) = delete;

    void Post(Notification n) override;

    CDevice& Device() { return m_poller->Device(); }
    CHardwarePoller& Poller() { return *m_poller; }

    // The next event, in the order they happened; nullopt when none came within `timeout`.
    std::optional<CliEvent> Next(std::chrono::milliseconds timeout);
    // Lets go of the events Next() has handed out, for a command that runs for days.
    void ForgetTakenEvents();
    // Polls `done` until it holds; events go on being collected. False on time-out.
    bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // Waits for the identity; on time-out the error says why (the connection's last failure).
    std::optional<CError> WaitForIdentity(std::chrono::milliseconds timeout);
    // One request to the identified board, made as every board command makes it: `raise` queues
    // it (false: it cannot be queued), then the board has `timeout` to answer (`answered`
    // holds) while the connection lasts. CLI_OK, or CLI_FAILED once the failure is on stderr:
    // nothing queued, no answer in time, the connection lost, or the board's refusal of
    // `command` (the service log's line as it is, "Device responded to command %d with %s.").
    int Exchange(uint8_t command, const std::function<bool()>& raise, const std::function<bool()>& answered,
                 std::chrono::milliseconds timeout = kCliAnswerWait);
    int64_t Ms() const;

private:
    CCliDevice() = default;
    void Push(CliEvent event);
    std::size_t EventCount() const;
    // The board's refusal of `command` logged since the event with index `from`.
    std::optional<std::string> Refusal(std::size_t from, uint8_t command) const;

    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::unique_ptr<CSimulatedBoard> m_board;
    std::unique_ptr<CHardwarePoller> m_poller;
    std::FILE* m_trace = nullptr;
    std::mutex m_traceMutex;
    std::string m_device;

    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<CliEvent> m_events; // every event so far, from number m_forgotten on
    std::size_t m_forgotten = 0;   // events let go by ForgetTakenEvents
    std::size_t m_next = 0;        // the number of the next one Next() hands out
};

// "olvane-cli: -d DEV is required" and friends; shared by the board commands.
inline constexpr const char* kDeviceHelp =
    "  -d, --device DEV a serial device path (/dev/ttyUSB0, /dev/pts/7): a card over the serial link;\n"
    "                   /dev/hidrawN: the main board over HID; unix:PATH: the main board through olvane-sim's\n"
    "                   socket; sim:main | sim:relay | sim:sensor: an in-process simulated board";
