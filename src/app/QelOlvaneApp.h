#pragma once
// CQelOlvaneApp: the application object. It makes sure one copy runs on the machine, finds the
// data folder, opens the service log, reads the settings file, creates the main frame with the
// layout of the last board kind, and starts the hardware poller last. The frame's close writes
// the settings back and stops the poller within a bounded time.
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "base/AppFolders.h"
#include "base/VersionInfo.h"

class CAppSettings;
class CCycleTest;
class CGasTables;
class CHardwarePoller;
class CMainFrame;
class CNotifyBridge;
class CSimulatedController;
class CTerminationSignals;
class IDeviceEnumerator;
class QLockFile;

class CQelOlvaneApp {
public:
    static constexpr int kPollerStopSeconds = 8;

    struct Options {
        bool simulate = false;
        std::string executablePath;
        // Folder of the single-instance lock; empty for the machine-wide one.
        QString lockFolder;
        // Shows a start-up failure; a message box when empty.
        std::function<void(const QString&)> showMessage;
        // The device discovery; the platform's when empty, the simulated boards with `simulate`.
        std::function<std::unique_ptr<IDeviceEnumerator>()> discovery;
        // The program that shows the manual; the desktop's document opener when empty.
        QString manualOpener;
    };

    explicit CQelOlvaneApp(Options options);
    ~CQelOlvaneApp();
    CQelOlvaneApp(const CQelOlvaneApp&) = delete;
    CQelOlvaneApp& operator=(const CQelOlvaneApp&) = delete;

    // The start-up sequence; false ends the program (the reason has been shown).
    bool InitInstance();

    CMainFrame* MainFrame() const { return m_frame.get(); }
    CHardwarePoller* Poller() const { return m_poller.get(); }
    CCycleTest* CycleTest() const { return m_cycleTest.get(); }
    CSimulatedController* Simulator() const { return m_simulator.get(); }
    const CAppFolders& Folders() const { return m_folders; }
    // The gas names, units and ranges every channel dialog shares.
    CGasTables& GasTables() const { return *m_gasTables; }
    const VersionInfo& Version() const { return m_version; }
    // True when the poller did not stop in time at exit: the program must end without
    // running the destructors of what the poller's threads may still use.
    bool PollerStuck() const { return m_pollerStuck; }

    static QString DefaultLockFolder();

private:
    void Show(const QString& text) const;
    // The custom gas names, units and ranges of the names file into the run's gas tables.
    void LoadCustomNames();
    bool StopPoller();
    // A termination signal takes the close box's way out: open dialogs are dismissed, then the
    // frame closes (settings and layout written, poller stopped) and the program ends.
    void CloseOnSignal(int signalNumber);

    Options m_options;
    VersionInfo m_version;
    CAppFolders m_folders;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<CAppSettings> m_settings;
    std::unique_ptr<CGasTables> m_gasTables;
    std::unique_ptr<CNotifyBridge> m_bridge;
    std::unique_ptr<CSimulatedController> m_simulator;
    std::unique_ptr<CHardwarePoller> m_poller;
    std::unique_ptr<CCycleTest> m_cycleTest; // ticked by the poller
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<CTerminationSignals> m_signals;
    bool m_pollerStuck = false;
};
