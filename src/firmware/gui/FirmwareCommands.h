#pragma once
// CFirmwareCommands: the main frame's firmware commands. "Upgrade Firmware...", "Verify
// Firmware..." and "Erase Firmware..." start an operation in the boot-loader process of the
// connection mode (the main board's DFU process, or a card's serial boot-loader process);
// "Device Map..." and "Serial Number..." serve the DFU boot loader. The firmware notifications
// of the running operation drive the progress dialog, and its end is told to the user.
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "firmware/PcbSerialNumber.h"

class CCommandTable;
class CDfuProcess;
class CDlgBackgroundStatus;
class CDlgSetSerialNumber;
class CSerialBootProcess;
class QTimer;
class QWidget;
struct FirmwareNotice;
struct Notification;

class CFirmwareCommands final : public QObject {
    Q_OBJECT
public:
    // How long "Serial Number..." waits for the board's record before it gives up; the window
    // stays live meanwhile.
    static constexpr int kSerialReadWaitMs = 3000;

    struct Prompts {
        // The firmware file to load; empty when the user cancels. A file dialog when unset.
        std::function<QString()> openFile;
        // A message box with an OK button.
        std::function<void(const QString&)> showMessage;
        // Runs the serial number dialog modally; its exec() when unset.
        std::function<int(CDlgSetSerialNumber&)> runSerialNumber;
    };

    // Either process may be null (the program then has no such connection).
    CFirmwareCommands(CDfuProcess* dfu, CSerialBootProcess* serialBoot, QWidget* frame);
    ~CFirmwareCommands() override;

    void SetPrompts(Prompts prompts);
    const Prompts& GetPrompts() const { return m_prompts; }
    CDlgBackgroundStatus* ProgressDialog() const { return m_progress; }
    CDfuProcess* Dfu() const { return m_dfu; }
    CSerialBootProcess* SerialBoot() const { return m_serialBoot; }

    // Runs a command in the poller's connection `mode`; the caller has checked its enabling.
    void Run(int id, int32_t mode);
    // A WM_FIRMWARE_NOTIFY in connection `mode`.
    void OnNotify(const Notification& n, int32_t mode);

private:
    enum class Source { None, Dfu, SerialBoot };

    // Upgrade, verify or erase in the process of `source`.
    void Start(int id, Source source);
    void ShowDeviceMap();
    void SetSerialNumber();
    void OnSerialReadTimeout();
    void OnSerialRead(const FirmwareNotice& notice);
    void OnSerialEnd(const FirmwareNotice& notice);
    QString OpenFile() const;
    void Show(const QString& text) const;

    CDfuProcess* m_dfu;
    CSerialBootProcess* m_serialBoot;
    QWidget* m_frame;
    CDlgBackgroundStatus* m_progress;
    Prompts m_prompts;
    // The process whose operation the user started: its notifications are the dialog's until
    // it ends, whatever the connection mode has become meanwhile.
    Source m_running = Source::None;
    QTimer* m_serialReadWait; // runs while "Serial Number..." waits for the board's record
    std::optional<PCB_SERIAL_NUMBER> m_serialWritten; // a write whose read-back is awaited
};

// The firmware commands of the ribbon: starting and leaving the boot loader, and the operations
// above in the boot loader of the poller's connection mode.
void RegisterFirmwareCommands(CCommandTable& table);
