#pragma once
// CMainFrame: the main window. It shows the ribbon, the caption bar with the device list and
// the connection image, the log pane and the status panes of the connected board's kind; it
// runs the ribbon's commands, which the areas register in its command table (AreaCommands.h),
// with its context, and reacts to the notifications of the poller and of CDevice, which arrive
// as queued events and are never waited for.
#include <QMainWindow>
#include <QMessageBox>
#include <array>
#include <chrono>
#include <functional>

#include "calibration/CalibrationChannels.h"
#include "widgets/CommandTable.h"

class CAppSettings;
class CCaptionBar;
class CCycleTest;
class CCycleTestDocuments;
class CDfuProcess;
class CFirmwareCommands;
class CGasTables;
class CHardwarePoller;
class COutputWnd;
class CPaneDock;
class CRibbonBar;
class CSimulatedController;
class CSerialBootProcess;
class QComboBox;
class QMdiArea;
class QSettings;
class QTimer;
struct Notification;

// What the frame needs from the application object.
struct MainFrameContext {
    CHardwarePoller* poller = nullptr;
    const CAppSettings* settings = nullptr;
    int32_t programVersion = 0;
    QString manualPath;
    // The program that shows the manual (the desktop's document opener unless a test says).
    QString manualOpener = "xdg-open";
    QString dataFolder; // with a trailing separator
    // The gas tables of the run, with the custom names read at start-up.
    CGasTables* gasTables = nullptr;
    // Stops the poller within a bounded time; false when it did not stop.
    std::function<bool()> stopPoller;
    std::function<void()> showAbout;
    // olvane --simulate: the simulated controller (its Modbus slave), else null.
    const CSimulatedController* simulator = nullptr;
    // The boot-loader processes the poller runs in its DFU and serial boot-loader modes.
    CDfuProcess* dfu = nullptr;
    CSerialBootProcess* serialBoot = nullptr;
    // Called once the user has been told to restart the main board into its boot loader (the
    // simulated controller then offers its DFU boot loader).
    std::function<void()> mainBoardBootLoaderStarted;
    // The one cycle test, timed by the poller's tick; its documents open in the document area.
    CCycleTest* cycleTest = nullptr;
};

class CMainFrame final : public QMainWindow {
    Q_OBJECT
public:
    // A question or message to the user: returns the button chosen. Tests answer it.
    using Prompt = CommandPrompt;

    static constexpr std::chrono::milliseconds kPaneRefreshInterval{300};
    static constexpr int kLayoutCount = 5;
    // How long closing waits for a relay card to leave the test mode of an aborted cycle test.
    static constexpr std::chrono::milliseconds kCycleTestReleaseLimit{2500};

    CMainFrame(MainFrameContext context, int32_t startLayout);
    ~CMainFrame() override;

    // The frame a command of the application runs in: the window of its context.
    static CMainFrame& Of(const CommandContext& context);

    void SetPrompt(Prompt prompt) { m_prompt = std::move(prompt); }

    // ---- start-up ----
    // First start: builds the default layout of every board kind and saves it.
    void BuildAndSaveDefaultLayouts();
    // Shows the saved layout of `kind`, else its default layout.
    void ShowLayout(int32_t kind);
    void ApplyLook(int lookId);

    // ---- state ----
    const MainFrameContext& Context() const { return m_context; }
    int32_t Layout() const { return m_layout; }
    int64_t ConnectionImage() const { return m_connectionImage; }
    CommandState CurrentCommandState() const;
    CCommandTable* Commands() const { return m_commands; }
    CFirmwareCommands* Firmware() const { return m_firmware; }
    CCycleTestDocuments* Documents() const { return m_documents; }
    // Ends a running cycle test as aborted, shows the aborted message and waits (bounded) for a
    // relay card to leave its test mode. Every way the program closes passes here: the close
    // box, Exit, and a stop signal that closes the window.
    void EndCycleTestForExit();
    CRibbonBar* Ribbon() const { return m_ribbon; }
    CCaptionBar* CaptionBar() const { return m_caption; }
    COutputWnd* LogPane() const { return m_log; }
    QComboBox* SensorsCombo() const { return m_sensorsCombo; }
    QComboBox* RelaysDeactCombo() const { return m_relaysDeactCombo; }
    // The docks of a board kind: status, inputs and outputs, sensors (absent ones null).
    std::array<CPaneDock*, 3> Panes(int32_t kind) const;
    int SetupTab() const { return m_setupTab; }
    int CalibrateTab() const { return m_calibrateTab; }
    CCalibrationChannels& CalibrationChannels() { return m_calibrationChannels; }

    static QString LayoutName(int32_t kind);

    // ---- windows ----
    // Shows a hidden pane (and refreshes it) or hides a shown one; null does nothing.
    void TogglePane(CPaneDock* pane);
    // Puts the panes of the current board kind back in their default places.
    void ResetLayout() { BuildDefaultLayout(m_layout); }

    // ---- commands ----
    // Runs the command if its rule allows it now.
    void OnCommand(int id);
    void UpdateCommands();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateRibbon();
    void CreatePanes();
    void OnNotification(const Notification& n);
    void OnDeviceNotify(int64_t code, int64_t param, const std::string& text);
    void RefillDeviceCombo();
    void OnStatus();
    void OnConnection(int64_t state);
    void OnCommunicationLost();
    // Empties the panes of the current layout: no board is in contact.
    void ClearPanes();
    bool BoardIdentified() const;
    void OnIdentity();
    void OnClockNotSet();
    void OnCycleTestEnded(const QString& text);
    void SwitchLayout(int32_t kind);
    void SaveLayout(int32_t kind);
    void BuildDefaultLayout(int32_t kind);
    void HideAllPanes();
    void ScheduleDocumentsCheck();
    void UpdateDocumentsArea();
    void RefillSensorsCombo();
    void OnSensorsChoice(int choice);
    void OnTabChanged(int tab);
    QMessageBox::StandardButton Ask(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons);

    MainFrameContext m_context;
    Prompt m_prompt;
    CCommandTable* m_commands;
    CFirmwareCommands* m_firmware = nullptr;
    CCycleTestDocuments* m_documents = nullptr;
    CommandContext m_commandContext;
    CRibbonBar* m_ribbon = nullptr;
    CCaptionBar* m_caption = nullptr;
    QMdiArea* m_mdi = nullptr;
    COutputWnd* m_log = nullptr;
    QComboBox* m_sensorsCombo = nullptr;
    QComboBox* m_relaysDeactCombo = nullptr;
    QTimer* m_updateTimer = nullptr;
    int m_setupTab = -1;
    int m_calibrateTab = -1;

    // Status panes: status and inputs/outputs per board kind, one sensors pane shared by the
    // sensor card and the main board.
    CPaneDock* m_statusRelay = nullptr;
    CPaneDock* m_ioRelay = nullptr;
    CPaneDock* m_statusSensor = nullptr;
    CPaneDock* m_ioSensor = nullptr;
    CPaneDock* m_statusMain = nullptr;
    CPaneDock* m_ioMain = nullptr;
    CPaneDock* m_sensors = nullptr;

    int32_t m_layout;
    int64_t m_connectionImage = 0;
    std::chrono::steady_clock::time_point m_lastPaneRefresh{};
    std::array<int32_t, kLayoutCount> m_sensorsChoice{};
    int32_t m_relaysDeactChoice = 3;
    CCalibrationChannels m_calibrationChannels;
    bool m_clockQuestionOpen = false;
    QSettings* m_profile = nullptr; // the layouts and the look
    int m_look = 0;
    bool m_closing = false;
    bool m_documentsCheckPending = false;
};
