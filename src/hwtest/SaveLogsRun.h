#pragma once
// CSaveLogsRun: "Save Sensor Readings and Log" as the dialog runs it, without a test mode. It
// takes the SD card's block size, asks the board to write its log files to the flash drive
// (code 32 with 1) and follows USB_DRIVE_STATUS: every change of the save fields that leaves a
// state other than "Writing file %d" is one pass, and with "Repeat Forever" each pass starts the
// next save at once, until the user cancels (a cancel ends the repeating).
//
//   Opening --the SD card's status is in (or kOpenLimit)--> Starting: code 32 with 1 is sent
//   Starting --the board took it and a drive status asked after that is in (or kStartLimit)--> Running
//
// The waits are for the answers themselves, bounded: a drive status read before the board took
// the start would still show the last save's end, and would count as a pass of this one.
//
//   run.Open(now);
//   on every 100 ms tick: if (run.Tick(repeat, now)) Show(run.Shown());
//   Cancel/Done: if (run.Cancel()) close();   // writing: the cancel is sent, the dialog stays
//
// Threads: the owner's only.
#include <chrono>
#include <cstdint>
#include <optional>

#include "hwtest/StorageTexts.h"

class CDevice;

class CSaveLogsRun {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kOpenLimit{500};
    static constexpr std::chrono::milliseconds kStartLimit{500};

    enum class Phase { Idle, Opening, Starting, Running };

    explicit CSaveLogsRun(CDevice& device) : m_device(device) {}

    // Asks for both records; the save starts on a later Tick.
    void Open(Clock::time_point now = Clock::now());
    // One step; true when what is shown has changed.
    bool Tick(bool repeatForever, Clock::time_point now = Clock::now());
    // The button and the close box: while a save may be writing, cancels it (code 32 with 0) and
    // returns false; otherwise true (nothing to cancel).
    bool Cancel();

    Phase State() const { return m_phase; }
    uint32_t Passes() const { return m_passes; }
    SaveLogsShown Shown() const { return ShowSaveLogs(m_shown, m_blockSize, m_passes); }

private:
    void Start();
    bool TickStarting(bool repeatForever, Clock::time_point now);
    // The save the board reports ended: a pass, and the next save when repeating.
    void EndOfSave(bool repeatForever);

    CDevice& m_device;
    Phase m_phase = Phase::Idle;
    Clock::time_point m_since{};
    uint32_t m_sdcardAnswers = 0;
    std::optional<uint32_t> m_driveAnswers; // drive reads answered once the board had taken the start
    uint16_t m_blockSize = 0;
    UsbDriveStatus m_shown;
    uint32_t m_passes = 0;
    bool m_cancelled = false;
};
