/*
 * Runs one save of the main board's logs to a USB drive through the phases Opening, Starting and
 * Running, advanced by Tick. Open asks for the SD card and drive status. Once the SD card status
 * is answered, or kOpenLimit passes, Tick reads the block size and sends the save request.
 * Starting waits for a drive status asked after the request's acknowledge. Running re-reads the
 * drive status on each tick and ends a pass whenever the shown save state stops being writing.
 */
#include "hwtest/SaveLogsRun.h"

#include "hwtest/MainTestCommand.h"
#include "protocol/Device.h"

void CSaveLogsRun::Open(Clock::time_point now)
{
    // The answer count taken before the request lets Tick tell a fresh answer from one that was
    // already there.
    m_sdcardAnswers = m_device.ReadsAnswered(CMD_READ_SDCARD_STATUS);
    m_device.RequestRead(CMD_READ_SDCARD_STATUS);
    m_device.RequestRead(CMD_READ_USB_DRIVE_STATUS);
    m_phase = Phase::Opening;
    m_since = now;
}

void CSaveLogsRun::Start()
{
    m_device.Write(CMD_MAIN_TEST, SaveLogsRequest(true));
}

void CSaveLogsRun::EndOfSave(bool repeatForever)
{
    ++m_passes;
    // The end a cancel brought about is not a pass to repeat.
    if (repeatForever && !m_cancelled)
        Start();
}

bool CSaveLogsRun::TickStarting(bool repeatForever, Clock::time_point now)
{
    // One command at a time goes to the board: a drive status answered after the start's
    // acknowledge was asked after it.
    if (!m_driveAnswers && !m_device.IsPending(CMD_MAIN_TEST)) {
        m_driveAnswers = m_device.ReadsAnswered(CMD_READ_USB_DRIVE_STATUS);
        m_device.RequestRead(CMD_READ_USB_DRIVE_STATUS);
    }
    // taken needs a drive status answer counted after the snapshot. Once kStartLimit passes, the
    // phase moves on without one.
    const bool taken = m_driveAnswers && m_device.ReadsAnswered(CMD_READ_USB_DRIVE_STATUS) != *m_driveAnswers;
    if (!taken && now - m_since < kStartLimit)
        return false;
    m_shown = ReadUsbDriveStatus(m_device.Read(&DeviceImage::usbDriveStatus));
    m_phase = Phase::Running;
    // A save that ended before it was first seen writing has ended all the same.
    if (taken && m_shown.saveState != SAVE_STATE_WRITING)
        EndOfSave(repeatForever);
    m_device.RequestRead(CMD_READ_USB_DRIVE_STATUS);
    return true;
}

bool CSaveLogsRun::Tick(bool repeatForever, Clock::time_point now)
{
    switch (m_phase) {
    case Phase::Idle: return false;
    case Phase::Opening:
        if (m_device.ReadsAnswered(CMD_READ_SDCARD_STATUS) == m_sdcardAnswers && now - m_since < kOpenLimit)
            return false;
        m_blockSize = ReadSdcardStatus(m_device.Read(&DeviceImage::sdcardStatus)).blockSize;
        Start();
        m_phase = Phase::Starting;
        m_since = now;
        return false;
    case Phase::Starting: return TickStarting(repeatForever, now);
    case Phase::Running: break;
    }
    const UsbDriveStatus drive = ReadUsbDriveStatus(m_device.Read(&DeviceImage::usbDriveStatus));
    bool changed = false;
    if (SaveLogsShowAnew(m_shown, drive)) {
        m_shown = drive;
        changed = true;
        // Only a change that SaveLogsShowAnew accepts can end a pass, so each end that is seen is
        // counted once.
        if (m_shown.saveState != SAVE_STATE_WRITING)
            EndOfSave(repeatForever);
    }
    m_device.RequestRead(CMD_READ_SDCARD_STATUS);
    m_device.RequestRead(CMD_READ_USB_DRIVE_STATUS);
    return changed;
}

bool CSaveLogsRun::Cancel()
{
    // Starting counts as writing because the save request has already gone out. In every other
    // case there is nothing to stop, and true is returned.
    const bool writing = m_phase == Phase::Starting || (m_phase == Phase::Running && m_shown.saveState == SAVE_STATE_WRITING);
    if (!writing)
        return true;
    m_device.Write(CMD_MAIN_TEST, SaveLogsRequest(false));
    m_cancelled = true;
    return false;
}
