/*
 * Turns ribbon commands into firmware operations and routes the resulting notifications back. Run
 * picks the DFU or serial boot-loader process from the connection mode. Start asks for a file when
 * one is needed, starts the operation, and records the process in m_running so its notifications
 * reach the progress dialog. The serial number command is a chain: a timed read, the dialog, a
 * write, then a read-back compared with what was written, with m_serialReadWait and
 * m_serialWritten marking where the chain stands. RegisterFirmwareCommands adds the ribbon rows
 * with their enabling rules.
 */
#include "firmware/gui/FirmwareCommands.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <cstring>

#include "base/NotifySink.h"
#include "firmware/DfuProcess.h"
#include "firmware/FirmwareNotice.h"
#include "firmware/gui/DlgBackgroundStatus.h"
#include "firmware/gui/DlgDfuMapping.h"
#include "firmware/gui/DlgSetSerialNumber.h"
#include "firmware/SerialBootProcess.h"
#include "links/HardwarePoller.h"
#include "widgets/CommandId.h"
#include "widgets/CommandTable.h"

namespace {

constexpr const char* kReadBackDiffers = "The serial number read back differs from the one written.";
constexpr const char* kReadTimeout = "Time-out waiting for the device.";

QString Text(const std::string& text) { return QString::fromStdString(text); }

} // namespace

CFirmwareCommands::CFirmwareCommands(CDfuProcess* dfu, CSerialBootProcess* serialBoot, QWidget* frame)
    : QObject(frame), m_dfu(dfu), m_serialBoot(serialBoot), m_frame(frame), m_progress(new CDlgBackgroundStatus(frame)),
      m_serialReadWait(new QTimer(this))
{
    m_serialReadWait->setSingleShot(true);
    m_serialReadWait->setInterval(kSerialReadWaitMs);
    connect(m_serialReadWait, &QTimer::timeout, this, &CFirmwareCommands::OnSerialReadTimeout);
    // Cancel goes to whichever process started the running operation; with none running it does
    // nothing.
    connect(m_progress, &CDlgBackgroundStatus::CancelPressed, this, [this] {
        if (m_running == Source::Dfu && m_dfu)
            m_dfu->Cancel();
        else if (m_running == Source::SerialBoot && m_serialBoot)
            m_serialBoot->Cancel();
    });
}

CFirmwareCommands::~CFirmwareCommands() = default;

void CFirmwareCommands::SetPrompts(Prompts prompts) { m_prompts = std::move(prompts); }

void CFirmwareCommands::Run(int id, int32_t mode)
{
    // A mode whose process is null runs nothing. Device map and serial number exist only under
    // DFU; every other id goes to Start.
    if (mode == MODE_DFU && m_dfu) {
        if (id == ID_BUTTON_DFU_DEVICE_MAP)
            ShowDeviceMap();
        else if (id == ID_BUTTON_SET_SERIAL_NUMBER)
            SetSerialNumber();
        else
            Start(id, Source::Dfu);
    } else if (mode == MODE_SERIAL_BOOTLOADER && m_serialBoot) {
        Start(id, Source::SerialBoot);
    }
}

QString CFirmwareCommands::OpenFile() const
{
    if (m_prompts.openFile)
        return m_prompts.openFile();
    QFileDialog dialog(m_frame, tr("Select Firmware Update File"));
    dialog.setNameFilters({tr("Dfu Files (*.dfu)"), tr("All Files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("dfu"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // An accepted dialog with no selection counts as cancelled and returns an empty path.
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().front()
                                                                                  : QString();
}

void CFirmwareCommands::Show(const QString& text) const
{
    if (m_prompts.showMessage)
        m_prompts.showMessage(text);
    else
        QMessageBox::information(m_frame, m_frame ? m_frame->windowTitle() : QString(), text);
}

void CFirmwareCommands::Start(int id, Source source)
{
    std::string path;
    // Upgrade and verify need a file and stop quietly if the user chooses none; erase needs none,
    // and any other id starts nothing.
    if (id == ID_BUTTON_FIRMWARE_DOWNLOAD || id == ID_BUTTON_FIRMWARE_READ) {
        const QString chosen = OpenFile();
        if (chosen.isEmpty())
            return;
        path = chosen.toStdString();
    } else if (id != ID_BUTTON_FIRMWARE_ERASE) {
        return;
    }
    // Both processes take the same three starts.
    const auto start = [&](auto& process) {
        return id == ID_BUTTON_FIRMWARE_ERASE      ? process.StartErase()
               : id == ID_BUTTON_FIRMWARE_DOWNLOAD ? process.StartUpgrade(path)
                                                   : process.StartVerify(path);
    };
    const std::optional<CError> error = source == Source::Dfu ? start(*m_dfu) : start(*m_serialBoot);
    // m_running is set only after a successful start, so after a failed start, notifications are
    // still routed by connection mode.
    if (error)
        Show(Text(error->Message()));
    else
        m_running = source;
}

void CFirmwareCommands::ShowDeviceMap()
{
    CDlgDfuMapping dialog(m_dfu->MemoryMap(), m_frame);
    dialog.exec();
}

void CFirmwareCommands::SetSerialNumber()
{
    // The dialog shows what the board holds now: it opens only once this read has ended well,
    // never with the values of an earlier read. The read's end, or the time-out, carries on.
    if (std::optional<CError> error = m_dfu->StartReadSerial()) {
        Show(Text(error->Message()));
        return;
    }
    // Recording DFU as running makes OnNotify send the read's end to OnSerialEnd even if the
    // connection mode changes meanwhile.
    m_running = Source::Dfu;
    m_serialReadWait->start();
}

void CFirmwareCommands::OnSerialReadTimeout()
{
    // The read's end, when it comes after all, finds nobody waiting.
    m_dfu->Cancel();
    Show(Text(FirmwareEndMessage(FirmwarePhase::ReadSerial, FIRMWARE_END_FAILED, kReadTimeout)));
}

void CFirmwareCommands::OnSerialRead(const FirmwareNotice& notice)
{
    // Stopping the timer first keeps a time-out from firing after the read's end has arrived.
    m_serialReadWait->stop();
    if (!notice.Finished()) {
        Show(Text(FirmwareEndMessage(FirmwarePhase::ReadSerial, FIRMWARE_END_FAILED, notice.detail)));
        return;
    }
    // The dialog runs once the notification has been handled, not inside its handler.
    QTimer::singleShot(0, this, [this] {
        CDlgSetSerialNumber dialog(m_dfu->SerialBlank(), m_dfu->SerialRead(), m_frame);
        dialog.SetPrompts({.showMessage = m_prompts.showMessage, .saveFileName = {}});
        const int result = m_prompts.runSerialNumber ? m_prompts.runSerialNumber(dialog) : dialog.exec();
        if (result != QDialog::Accepted)
            return;
        // If the write cannot start, the error is shown and m_serialWritten stays empty, so no
        // read-back comparison follows.
        if (std::optional<CError> error = m_dfu->StartWriteSerial(dialog.Record())) {
            Show(Text(error->Message()));
            return;
        }
        m_running = Source::Dfu;
        // The record is kept so the read-back after the write can be compared with it byte for
        // byte.
        m_serialWritten = dialog.Record();
    });
}

void CFirmwareCommands::OnNotify(const Notification& n, int32_t mode)
{
    // With nothing running, the connection mode decides which process reads the notification; any
    // other mode leaves the notice default-constructed.
    Source source = m_running;
    if (source == Source::None)
        source = mode == MODE_DFU ? Source::Dfu : mode == MODE_SERIAL_BOOTLOADER ? Source::SerialBoot : Source::None;
    FirmwareNotice notice;
    if (source == Source::Dfu && m_dfu) {
        notice = ReadDfuNotify(n);
        // Serial number reads and writes never touch the progress dialog; their end clears
        // m_running and goes to OnSerialEnd.
        if (notice.phase == FirmwarePhase::ReadSerial || notice.phase == FirmwarePhase::WriteSerial) {
            m_running = Source::None;
            OnSerialEnd(notice);
            return;
        }
    } else if (source == Source::SerialBoot && m_serialBoot) {
        notice = ReadSerialBootNotify(n);
    }
    // Only an end notice returns text; it frees m_running for the next operation and the message
    // is shown.
    if (const std::optional<QString> end = m_progress->OnNotice(notice)) {
        m_running = Source::None;
        Show(*end);
    }
}

void CFirmwareCommands::OnSerialEnd(const FirmwareNotice& notice)
{
    if (notice.phase == FirmwarePhase::WriteSerial) {
        // A failed write, or one nobody was waiting for, drops the pending record and shows the
        // notice text.
        if (!notice.Finished() || !m_serialWritten) {
            m_serialWritten.reset();
            Show(Text(notice.text));
            return;
        }
        // The write counts only once the board gives the record back as written.
        if (!m_dfu->StartReadSerial())
            m_running = Source::Dfu;
        else {
            m_serialWritten.reset();
            Show(Text(FirmwareEndMessage(FirmwarePhase::WriteSerial, FIRMWARE_END_FAILED, kReadBackDiffers)));
        }
        return;
    }
    // A read with no write pending feeds the dialog only while the time-out still runs; a read
    // that arrives after the time-out is dropped.
    if (!m_serialWritten) {
        if (m_serialReadWait->isActive())
            OnSerialRead(notice); // the read that feeds the dialog
        return;
    }
    // The pending record is taken and cleared before comparing, so each write is checked once.
    const PCB_SERIAL_NUMBER written = *m_serialWritten;
    m_serialWritten.reset();
    const PCB_SERIAL_NUMBER read = m_dfu->SerialRead();
    // Success needs a finished read and a whole-record byte match. A finished read that differs
    // reports the mismatch; an unfinished one reports its own detail.
    const bool same = notice.Finished() && std::memcmp(&read, &written, sizeof read) == 0;
    Show(Text(same ? FirmwareEndMessage(FirmwarePhase::WriteSerial, FIRMWARE_END_FINISHED, {})
                   : FirmwareEndMessage(FirmwarePhase::WriteSerial, FIRMWARE_END_FAILED,
                                        notice.Finished() ? kReadBackDiffers : notice.detail)));
}

// ---------------------------------------------------------------------------------------------
// ribbon commands

namespace {

const QString kResetText = QStringLiteral("Press and release the black \"Reset\" button.");
const QString kBootText = QStringLiteral("Power down Olvane. Press and hold BOOT0 button while powering up Olvane.");

// Upgrade, erase and verify need a boot loader that answers: DFU always counts, and a serial boot
// loader counts only once its link is communicating.
bool WhenBootLoaderInContact(const CommandState& s)
{
    return s.mode == MODE_DFU || (s.mode == MODE_SERIAL_BOOTLOADER && s.serialBootState == LINK_COMMUNICATING);
}

bool WhenFirmwareConnected(const CommandState& s) { return s.mode == MODE_SERIAL_DEVICE || s.mode == MODE_HID_DEVICE; }
bool WhenBootLoaderConnected(const CommandState& s) { return s.mode == MODE_SERIAL_BOOTLOADER || s.mode == MODE_DFU; }
bool WhenDfu(const CommandState& s) { return s.mode == MODE_DFU; }

// What happens depends on the current connection. A serial device is flagged for boot-loader mode
// and its active port is selected again before the Reset prompt. A HID device gets the BOOT0
// instructions, then the mainBoardBootLoaderStarted callback if one is set. With no device, only
// the instructions are shown.
void StartBootLoader(const CommandContext& c)
{
    CHardwarePoller& poller = *c.poller;
    switch (poller.Mode()) {
    case MODE_SERIAL_DEVICE:
        poller.SetBootLoaderWanted(true);
        poller.SelectPort(poller.ActivePort());
        c.ask(QMessageBox::Information, kResetText, QMessageBox::Ok);
        break;
    case MODE_SERIAL_BOOTLOADER: c.ask(QMessageBox::Information, kResetText, QMessageBox::Ok); break;
    case MODE_HID_DEVICE:
        c.ask(QMessageBox::Information, kBootText, QMessageBox::Ok);
        if (c.mainBoardBootLoaderStarted)
            c.mainBoardBootLoaderStarted();
        break;
    default:
        c.ask(QMessageBox::Information, QObject::tr("No device connected.") + "\n\n" + kBootText, QMessageBox::Ok);
        break;
    }
}

// The reverse of StartBootLoader: a serial boot loader has its flag cleared and its port selected
// again before the Reset prompt, DFU asks for a power cycle without BOOT0, and any other mode only
// shows the Reset prompt.
void StartFirmware(const CommandContext& c)
{
    CHardwarePoller& poller = *c.poller;
    switch (poller.Mode()) {
    case MODE_SERIAL_BOOTLOADER:
        poller.SetBootLoaderWanted(false);
        poller.SelectPort(poller.ActivePort());
        c.ask(QMessageBox::Information, kResetText, QMessageBox::Ok);
        break;
    case MODE_DFU:
        c.ask(QMessageBox::Information,
              QObject::tr("Power down Olvane. Make sure BOOT0 button is not pressed while powering up Olvane."),
              QMessageBox::Ok);
        break;
    default: c.ask(QMessageBox::Information, kResetText, QMessageBox::Ok); break;
    }
}

// A command the firmware operations run in the boot loader of the poller's connection mode.
CommandHandler InBootLoader(int id)
{
    // The mode is read when the command runs, not when it is registered, so Run picks the process
    // of the current connection.
    return [id](const CommandContext& c) { c.firmware->Run(id, c.poller->Mode()); };
}

} // namespace

// The Device Map and Serial Number rows also go through InBootLoader but are enabled only in DFU
// mode, matching the DFU-only branch in Run.
void RegisterFirmwareCommands(CCommandTable& table)
{
    using I = IconId;
    // clang-format off
    const CommandInfo rows[] = {
        {ID_BUTTON_BOOTLOADER_START, "Start Boot Loader", "Start Boot\nLoader", "Switch the board to its boot loader for a firmware update.", I::BootLoaderStart,
         WhenFirmwareConnected, nullptr, StartBootLoader},
        {ID_BUTTON_FIRMWARE_START, "Start Firmware", "Start\nFirmware", "Leave the boot loader and start the board's firmware.", I::FirmwareStart,
         WhenBootLoaderConnected, nullptr, StartFirmware},
        {ID_BUTTON_FIRMWARE_DOWNLOAD, "Upgrade Firmware...", "Upgrade\nFirmware...", "Write a firmware file to the board.", I::FirmwareUpgrade,
         WhenBootLoaderInContact, nullptr, InBootLoader(ID_BUTTON_FIRMWARE_DOWNLOAD)},
        {ID_BUTTON_FIRMWARE_ERASE, "Erase Firmware...", "Erase\nFirmware...", "Erase the board's firmware.", I::FirmwareErase,
         WhenBootLoaderInContact, nullptr, InBootLoader(ID_BUTTON_FIRMWARE_ERASE)},
        {ID_BUTTON_FIRMWARE_READ, "Verify Firmware...", "Verify\nFirmware...", "Compare the board's firmware with a file.", I::FirmwareVerify,
         WhenBootLoaderInContact, nullptr, InBootLoader(ID_BUTTON_FIRMWARE_READ)},
        {ID_BUTTON_DFU_DEVICE_MAP, "Device Map...", "Device\nMap...", "Show the memories and sectors of the boot loader.", I::DeviceMap,
         WhenDfu, nullptr, InBootLoader(ID_BUTTON_DFU_DEVICE_MAP)},
        {ID_BUTTON_SET_SERIAL_NUMBER, "Serial Number...", "Serial\nNumber...", "Write the PCB serial number.", I::SerialNumber,
         WhenDfu, nullptr, InBootLoader(ID_BUTTON_SET_SERIAL_NUMBER)},
    };
    // clang-format on
    for (const CommandInfo& row : rows)
        table.Add(row);
}
