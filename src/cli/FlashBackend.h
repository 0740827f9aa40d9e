#pragma once
// olvane-cli flash: one command line for every boot loader. The command parses the request,
// shows the progress and prints the end message; a backend per boot loader does the work and
// registers itself with OLVANE_FLASH_BACKEND from its own file, so adding one touches nothing
// else. The cards' serial boot loader serves "--bootloader"; the main board's DFU boot loader
// ("--dfu", "sim:dfu", "usb:BUS:ADDR", "unix:PATH --dfu") is another backend.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/NotifySink.h"
#include "firmware/FirmwareNotice.h"

enum class FlashOperation { Upgrade, Verify, Erase };

struct FlashRequest {
    FlashOperation operation = FlashOperation::Upgrade;
    std::string file;   // the DfuSe file; empty for an erase
    std::string device; // -d
    bool bootloader = false; // --bootloader: a card's serial boot loader
    bool dfu = false;        // --dfu: the main board's DFU boot loader
};

// Progress on stderr: a bar on a terminal, plain lines otherwise.
class CFlashProgress {
public:
    CFlashProgress();
    ~CFlashProgress();
    // A phase with `steps` steps begins; `text` says what it is.
    void Begin(const std::string& text, int64_t steps);
    // One step done; `text` says what the step was.
    void Step(const std::string& text);
    // A line of its own (what was found, a warning), kept clear of the bar.
    void Note(const std::string& text);
    // Removes the bar; done before the end message is printed.
    void Finish();

private:
    void Draw(const std::string& text);

    bool m_terminal;
    bool m_barShown = false;
    int64_t m_steps = 0;
    int64_t m_done = 0;
    int m_lastTenth = -1;
};

// What a backend hands back: the exit code and either what succeeded (the end message, for
// stdout) or why it failed (the error, one line for stderr).
struct FlashOutcome {
    int exitCode = 0;
    std::string endMessage;
    std::string error;
};

// Reads one firmware process's notifications: ReadDfuNotify or ReadSerialBootNotify.
using FirmwareNotifyReader = FirmwareNotice (*)(const Notification&);

// Shows the progress of the operation a firmware process has started, from its notifications
// in `queue`, until its end: its end message is the outcome's end message when the operation
// finished, else its error. Ctrl-C calls `cancel` once.
FlashOutcome FollowFirmwareOperation(CNotificationQueue& queue, CFlashProgress& progress,
                                     const std::function<void()>& cancel, FirmwareNotifyReader read);

struct FlashBackend {
    std::string name;
    std::function<bool(const FlashRequest&)> serves;
    std::function<FlashOutcome(const FlashRequest&, CFlashProgress&)> run;
};

void RegisterFlashBackend(FlashBackend backend);

struct FlashBackendRegistrar {
    explicit FlashBackendRegistrar(FlashBackend backend) { RegisterFlashBackend(std::move(backend)); }
};

#define OLVANE_FLASH_CONCAT2(a, b) a##b
#define OLVANE_FLASH_CONCAT(a, b) OLVANE_FLASH_CONCAT2(a, b)
#define OLVANE_FLASH_BACKEND(name, serves, run) \
    static const FlashBackendRegistrar OLVANE_FLASH_CONCAT(s_flashBackend, __LINE__){FlashBackend{name, serves, run}}
