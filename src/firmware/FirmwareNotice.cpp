/*
 * Turns one WM_FIRMWARE_NOTIFY into a FirmwareNotice through one code table per process kind. The
 * wParam picks a row, and the row's kind and phase decide how lParam and the notification's text
 * are used. A Start row yields the caption, the first line, the step count and whether Cancel is
 * offered. A Progress row yields the step's line, with lParam appended as an address where the row
 * asks for it, and an End row yields the result and the user's message from FirmwareEndMessage.
 * TextsOf holds each phase's fixed texts, which Start and End share.
 */
#include "firmware/FirmwareNotice.h"

#include <cstdio>
#include <span>

namespace {

using Kind = FirmwareNotice::Kind;

// One code of a process: what it is, and for a progress code the text of its step.
struct CodeRow {
    int64_t code;
    Kind kind;
    FirmwarePhase phase;       // Start and End
    const char* step = nullptr; // Progress
    bool withAddress = false;   // Progress: the text ends with lParam as "%08XH"
};

// Codes of the main board's DFU process; only this table has End rows for reading and writing the
// PCB serial number.
constexpr CodeRow kDfuCodes[] = {
    {DFU_NOTIFY_ERASE_STARTED, Kind::Start, FirmwarePhase::Erase},
    {DFU_NOTIFY_UPGRADE_STARTED, Kind::Start, FirmwarePhase::Upgrade},
    {DFU_NOTIFY_VERIFY_STARTED, Kind::Start, FirmwarePhase::Verify},
    {DFU_NOTIFY_ERASING_MCU, Kind::Progress, FirmwarePhase::None, "Erasing MCU"},
    {DFU_NOTIFY_ERASING_SECTOR, Kind::Progress, FirmwarePhase::None, "Erasing Firmware", true},
    {DFU_NOTIFY_WRITING_BLOCK, Kind::Progress, FirmwarePhase::None, "Upgrading Firmware", true},
    {DFU_NOTIFY_VERIFYING_BLOCK, Kind::Progress, FirmwarePhase::None, "Verifying Firmware", true},
    {DFU_NOTIFY_ERASE_ENDED, Kind::End, FirmwarePhase::Erase},
    {DFU_NOTIFY_UPGRADE_ENDED, Kind::End, FirmwarePhase::Upgrade},
    {DFU_NOTIFY_VERIFY_ENDED, Kind::End, FirmwarePhase::Verify},
    {DFU_NOTIFY_READ_SERIAL_ENDED, Kind::End, FirmwarePhase::ReadSerial},
    {DFU_NOTIFY_WRITE_SERIAL_ENDED, Kind::End, FirmwarePhase::WriteSerial},
};

constexpr CodeRow kSerialBootCodes[] = {
    {SERIAL_BOOT_ERASE_STARTED, Kind::Start, FirmwarePhase::Erase},
    {SERIAL_BOOT_UPGRADE_STARTED, Kind::Start, FirmwarePhase::Upgrade},
    {SERIAL_BOOT_VERIFY_STARTED, Kind::Start, FirmwarePhase::Verify},
    {SERIAL_BOOT_ERASING_ALL, Kind::Progress, FirmwarePhase::None, "Erasing MCU"},
    {SERIAL_BOOT_ERASING_PAGES, Kind::Progress, FirmwarePhase::None, "Erasing Firmware", true},
    {SERIAL_BOOT_WRITING_BLOCK, Kind::Progress, FirmwarePhase::None, "Upgrading Firmware", true},
    {SERIAL_BOOT_VERIFYING_BLOCK, Kind::Progress, FirmwarePhase::None, "Verifying Firmware", true},
    {SERIAL_BOOT_ERASE_ENDED, Kind::End, FirmwarePhase::Erase},
    {SERIAL_BOOT_UPGRADE_ENDED, Kind::End, FirmwarePhase::Upgrade},
    {SERIAL_BOOT_VERIFY_ENDED, Kind::End, FirmwarePhase::Verify},
};

// The fixed texts of one phase; an empty string stands where the phase shows nothing.
struct PhaseTexts {
    const char* caption;  // the title follows after a blank where the phase has a file
    const char* firstLine;
    const char* failed;   // the detail follows
    const char* canceled;
    const char* finished; // empty: no message
};

PhaseTexts TextsOf(FirmwarePhase phase)
{
    switch (phase) {
    case FirmwarePhase::Erase: return {"Erasing", "Erasing", "Erase failed: ", "Erase canceled", "Erase finished"};
    case FirmwarePhase::Upgrade:
        return {"Upgrading", "Upgrading Firmware", "Upgrade failed: ", "Upgrade canceled", "Upgrade finished"};
    case FirmwarePhase::Verify:
        return {"Verifing", "Verifing Firmware", "Verify failed: ", "Verify canceled", "Verify finished"};
    case FirmwarePhase::ReadSerial:
        return {"", "", "Read PCB serial number failed: ", "Read PCB serial number canceled", ""};
    case FirmwarePhase::WriteSerial:
        return {"", "", "Write PCB serial number failed: ", "Write PCB serial number canceled",
                "Write PCB serial number finished"};
    // None, and any other phase, gets empty texts, so its failure message is the detail alone and
    // its other messages are empty.
    default: return {"", "", "", "", ""};
    }
}

std::string WithAddress(const char* text, int64_t address)
{
    char buffer[64];
    // lParam is cut to its low 32 bits and written as eight hex digits: "Upgrading Firmware" with
    // 0x08000800 gives "Upgrading Firmware 08000800H".
    std::snprintf(buffer, sizeof buffer, "%s %08XH", text, static_cast<unsigned>(address));
    return buffer;
}

FirmwareNotice Read(std::span<const CodeRow> codes, const Notification& n)
{
    FirmwareNotice notice;
    // Any other message gives the default notice, of Kind::Other.
    if (n.message != WM_FIRMWARE_NOTIFY)
        return notice;
    const CodeRow* row = nullptr;
    // Finds the row whose code equals wParam; an unknown code also gives Kind::Other.
    for (const CodeRow& r : codes)
        if (r.code == n.wParam)
            row = &r;
    if (!row)
        return notice;
    // For a Start the notification's text is the file title: an Upgrade start with "main.dfu" gets
    // the caption "Upgrading main.dfu", and lParam becomes its step count.
    notice.kind = row->kind;
    notice.phase = row->phase;
    const PhaseTexts texts = TextsOf(row->phase);
    switch (row->kind) {
    case Kind::Start:
        // The erase loads no file: its caption has no title.
        notice.caption = row->phase == FirmwarePhase::Erase ? texts.caption : texts.caption + (" " + n.text);
        notice.text = texts.firstLine;
        notice.steps = n.lParam;
        // Only an erase start offers no Cancel.
        notice.cancelable = row->phase != FirmwarePhase::Erase;
        break;
    case Kind::Progress:
        notice.text = row->withAddress ? WithAddress(row->step, n.lParam) : row->step;
        break;
    case Kind::End:
        notice.result = n.lParam;
        // The notification's text is kept as the detail only on failure; a canceled or finished
        // end ignores it.
        if (n.lParam == FIRMWARE_END_FAILED)
            notice.detail = n.text;
        notice.text = FirmwareEndMessage(row->phase, n.lParam, notice.detail);
        break;
    case Kind::Other: break;
    }
    return notice;
}

} // namespace

// Picks the phase's text for the result: the failed prefix plus the detail, the canceled text, or
// the finished text. A result outside these three, or a phase with no finished text such as
// ReadSerial, gives an empty string.
std::string FirmwareEndMessage(FirmwarePhase phase, int64_t result, const std::string& detail)
{
    const PhaseTexts texts = TextsOf(phase);
    switch (result) {
    case FIRMWARE_END_FAILED: return texts.failed + detail;
    case FIRMWARE_END_CANCELED: return texts.canceled;
    case FIRMWARE_END_FINISHED: return texts.finished;
    default: return {};
    }
}

// Both readers share Read and differ only in their code table.
FirmwareNotice ReadDfuNotify(const Notification& n) { return Read(kDfuCodes, n); }

FirmwareNotice ReadSerialBootNotify(const Notification& n) { return Read(kSerialBootCodes, n); }
