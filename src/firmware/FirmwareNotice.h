#pragma once
// What a WM_FIRMWARE_NOTIFY of a boot-loader process says to the user: the start of an
// operation (the progress dialog's caption, its first line and step count, whether Cancel is
// offered), one step of it (the line naming the step), or its end (the message for the user).
// The progress dialog of the desktop program and olvane-cli flash both read notifications
// through these functions, so both show the same texts.
#include <cstdint>
#include <string>

#include "base/NotifySink.h"

// Which operation a notification belongs to.
enum class FirmwarePhase { None, Erase, Upgrade, Verify, ReadSerial, WriteSerial };

struct FirmwareNotice {
    enum class Kind { Other, Start, Progress, End };

    Kind kind = Kind::Other;
    FirmwarePhase phase = FirmwarePhase::None;
    std::string caption; // Start: "Erasing", "Upgrading %s", "Verifing %s" with the file title
    // Start and Progress: the status line ("Upgrading Firmware 08000800H"); End: the message
    // for the user ("Verify failed: %s" with the detail), empty where there is none.
    std::string text;
    int64_t steps = 0;       // Start: the progress steps the operation announced
    bool cancelable = false; // Start: Cancel is offered
    int64_t result = FIRMWARE_END_FAILED; // End: a FirmwareEndResult
    std::string detail;      // End: the failure detail the message carries

    bool IsEnd() const { return kind == Kind::End; }
    bool Finished() const { return kind == Kind::End && result == FIRMWARE_END_FINISHED; }
};

// The message that ends an operation of `phase` with `result` (a FirmwareEndResult): "Upgrade
// failed: %s" with `detail`, "Verify canceled", "Erase finished"; empty where there is none.
std::string FirmwareEndMessage(FirmwarePhase phase, int64_t result, const std::string& detail);

// A notification of the main board's DFU process.
FirmwareNotice ReadDfuNotify(const Notification& n);
// A notification of a card's serial boot-loader process.
FirmwareNotice ReadSerialBootNotify(const Notification& n);
