// flash: upgrade, verify or erase a board's firmware through its boot loader. The backends
// (FlashBackend.h) do the work; this file parses the request, draws the progress on stderr and
// prints the end message of an operation that succeeded on stdout, or why it failed on stderr.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "cli/CliCommand.h"
#include "cli/CliInterrupt.h"
#include "cli/FlashBackend.h"

namespace {

// A function-local static is built on its first call, so RegisterFlashBackend can add to the list
// at any time, even during another file's static initialisation, without depending on the order in
// which files are initialised.
std::vector<FlashBackend>& Backends()
{
    static std::vector<FlashBackend> backends;
    return backends;
}

// The bar's width in characters; Draw fills done * 30 / steps of them with '#' and pads the rest
// with '.'.
constexpr int kBarWidth = 30;

// The request is checked fully before any backend is asked, so a usage error never touches a
// device.
int RunFlash(CCliArgs& args, const CliGlobals&)
{
    FlashRequest request;
    const bool verify = args.Flag("--verify");
    const bool erase = args.Flag("--erase");
    request.bootloader = args.Flag("--bootloader");
    request.dfu = args.Flag("--dfu");
    const auto device = args.Value("--device", "-d");
    const auto file = args.Positional();
    if (std::string problem = args.Finish(); !problem.empty())
        return CliFail(CLI_USAGE, problem);
    if (verify && erase)
        return CliFail(CLI_USAGE, "flash takes --verify or --erase, not both");
    if (!device)
        return CliFail(CLI_USAGE, "flash needs a device (-d DEV)");
    // --verify and --erase were already rejected together, so this only picks the operation; with
    // neither flag it is an upgrade.
    request.operation = erase ? FlashOperation::Erase : verify ? FlashOperation::Verify : FlashOperation::Upgrade;
    if (!file && !erase)
        return CliFail(CLI_USAGE, "flash needs a firmware file");
    if (file && erase)
        return CliFail(CLI_USAGE, "flash --erase takes no file");
    request.device = *device;
    // An erase carries an empty file name, since it was refused above when a file was given.
    request.file = file.value_or("");

    const auto& backends = Backends();
    // The first backend in registration order whose serves accepts the request runs it. With both
    // --bootloader and --dfu, the card backend refuses because of --dfu and the DFU backend
    // refuses because of --bootloader, so the request ends here as a usage error.
    auto backend =
        std::find_if(backends.begin(), backends.end(), [&](const FlashBackend& b) { return b.serves(request); });
    if (backend == backends.end())
        return CliFail(CLI_USAGE, "no boot loader serves '" + request.device +
                                      "' (a card's serial port takes --bootloader, a DFU socket --dfu)");

    // Interrupts are caught only from here on, once the device is about to be used; the backends
    // poll CliInterrupted while they wait.
    CatchCliInterrupt();

    CFlashProgress progress;
    const FlashOutcome outcome = backend->run(request, progress);
    // The bar is erased before the end message, so the stdout line does not share a terminal line
    // with the bar on stderr.
    progress.Finish();
    if (!outcome.endMessage.empty()) {
        std::printf("%s\n", outcome.endMessage.c_str());
        std::fflush(stdout);
    }
    // An outcome may carry both an end message and an error; the message is still printed, and the
    // error then decides the exit code.
    if (!outcome.error.empty())
        return CliFail(outcome.exitCode, outcome.error);
    return outcome.exitCode;
}

} // namespace

void RegisterFlashBackend(FlashBackend backend) { Backends().push_back(std::move(backend)); }

// A cancel is sent once on interrupt, but the loop still waits for the End notice, so the device's
// own report of the cancel becomes the outcome.
FlashOutcome FollowFirmwareOperation(CNotificationQueue& queue, CFlashProgress& progress,
                                     const std::function<void()>& cancel, FirmwareNotifyReader read)
{
    bool canceled = false;
    for (;;) {
        if (CliInterrupted() && !canceled) {
            cancel();
            canceled = true;
        }
        // The 100 ms wait bounds how long an interrupt can go unnoticed when no notices arrive.
        const auto n = queue.Take(std::chrono::milliseconds(100));
        if (!n)
            continue;
        const FirmwareNotice notice = read(*n);
        switch (notice.kind) {
        case FirmwareNotice::Kind::Start: progress.Begin(notice.text, notice.steps + 1); break;
        case FirmwareNotice::Kind::Progress: progress.Step(notice.text); break;
        case FirmwareNotice::Kind::End:
            // A script reads stderr for the reason of a failure, a cancel included.
            if (notice.Finished())
                return {CLI_OK, notice.text, {}};
            return {CLI_FAILED, {}, notice.text};
        case FirmwareNotice::Kind::Other: break;
        }
    }
}

// Whether stderr is a terminal is fixed at construction: a terminal gets the redrawn bar, anything
// else gets plain lines.
CFlashProgress::CFlashProgress() : m_terminal(::isatty(STDERR_FILENO) == 1) {}

CFlashProgress::~CFlashProgress() { Finish(); }

void CFlashProgress::Begin(const std::string& text, int64_t steps)
{
    // A negative count is clamped to 0, and with 0 steps the bar and percentage stay at 0.
    m_steps = std::max<int64_t>(steps, 0);
    m_done = 0;
    m_lastTenth = 0;
    if (m_terminal)
        Draw(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

void CFlashProgress::Step(const std::string& text)
{
    ++m_done;
    if (m_terminal) {
        Draw(text);
        return;
    }
    // Plain lines: one at each tenth of the way, so a log stays short.
    const int tenth = m_steps > 0 ? static_cast<int>(std::min<int64_t>(m_done, m_steps) * 10 / m_steps) : 0;
    if (tenth > m_lastTenth) {
        m_lastTenth = tenth;
        std::fprintf(stderr, "%s (%d%%)\n", text.c_str(), tenth * 10);
    }
}

// Erases a drawn bar first so the note gets a line of its own; the next Draw starts a new bar
// under it.
void CFlashProgress::Note(const std::string& text)
{
    if (m_barShown) {
        std::fprintf(stderr, "\r\033[K");
        m_barShown = false;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
}

// Does nothing once the bar is gone, so the explicit call in RunFlash and the destructor's call
// can both run.
void CFlashProgress::Finish()
{
    if (m_barShown) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        m_barShown = false;
    }
}

// For example, 50 of 200 steps gives 50 * 30 / 200 = 7 filled cells and 25%. "\r\033[K" returns to
// the start of the line and erases it before the redraw.
void CFlashProgress::Draw(const std::string& text)
{
    const int64_t done = std::min(m_done, m_steps);
    const int filled = m_steps > 0 ? static_cast<int>(done * kBarWidth / m_steps) : 0;
    const int percent = m_steps > 0 ? static_cast<int>(done * 100 / m_steps) : 0;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(kBarWidth, '.');
    std::fprintf(stderr, "\r\033[K[%s] %3d%%  %s", bar.c_str(), percent, text.c_str());
    std::fflush(stderr);
    m_barShown = true;
}

OLVANE_CLI_COMMAND("flash",
                   "flash FILE -d DEV --bootloader [--verify]   upgrade (or verify) a card's firmware over its serial "
                   "port\n"
                   "  flash -d DEV --bootloader --erase   erase a card's whole flash\n"
                   "  flash FILE -d DEV [--dfu] [--verify]   upgrade (or verify) the main board through its DFU boot "
                   "loader;\n"
                   "      DEV usb:BUS:ADDR (see list), sim:dfu (in-process simulator) or unix:PATH --dfu (olvane-sim "
                   "--kind dfu)\n"
                   "  flash -d DEV [--dfu] --erase   erase the main board's whole flash",
                   RunFlash);
