#include "app/QelOlvaneApp.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>
#include <cstring>
#include <future>
#include <thread>

#include "app/MainFrame.h"
#include "app/NotifyBridge.h"
#include "app/SimulatedController.h"
#include "app/SplashWindow.h"
#include "app/TerminationSignals.h"
#include "base/AppSettings.h"
#include "base/ServiceLog.h"
#include "config/CustomNameStorage.h"
#include "config/GasTables.h"
#include "firmware/DfuProcess.h"
#include "firmware/DfuTransportRouter.h"
#include "firmware/SerialBootProcess.h"
#include "hwtest/CycleTest.h"
#include "links/HardwarePoller.h"
#include "links/UdevDiscovery.h"
#include "sim/dfu/SimDfuDevice.h"
#include "widgets/CommandId.h"

namespace {

// Runs `work` once, just after the first frame of `window` has reached the screen.
class CAfterFirstFrame final : public QObject {
public:
    CAfterFirstFrame(QWidget* window, std::function<void()> work)
        : QObject(window->windowHandle()), m_window(window), m_work(std::move(work))
    {
        window->windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            // The window paints this frame once the filter returns; the work follows it.
            QTimer::singleShot(0, m_window, std::move(m_work));
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* m_window;
    std::function<void()> m_work;
};

} // namespace

QString CQelOlvaneApp::DefaultLockFolder()
{
    // One lock for the whole machine: a folder every user can write, not a per-user one.
    for (const char* folder : {"/run/lock", "/var/lock"})
        if (QFileInfo info(QString::fromLatin1(folder)); info.isDir() && info.isWritable())
            return info.absoluteFilePath();
    return QDir::tempPath();
}

CQelOlvaneApp::CQelOlvaneApp(Options options) : m_options(std::move(options)) {}

CQelOlvaneApp::~CQelOlvaneApp()
{
    m_signals.reset();
    ServiceLog().SetDisplaySink(nullptr);
    if (m_bridge)
        m_bridge->Detach();
    if (m_pollerStuck) {
        // Its threads may still run: leave it and what it uses alone.
        (void)m_poller.release();
        (void)m_cycleTest.release();
        (void)m_simulator.release();
    }
    m_frame.reset();
    m_poller.reset();
    m_cycleTest.reset();
    m_simulator.reset();
}

void CQelOlvaneApp::Show(const QString& text) const
{
    if (m_options.showMessage)
        m_options.showMessage(text);
    else
        QMessageBox::critical(nullptr, QStringLiteral("QEL Olvane"), text);
}

bool CQelOlvaneApp::InitInstance()
{
    const QString lockFolder = m_options.lockFolder.isEmpty() ? DefaultLockFolder() : m_options.lockFolder;
    m_lock = std::make_unique<QLockFile>(lockFolder + QStringLiteral("/QelOlvane.lock"));
    m_lock->setStaleLockTime(0); // held for the program's whole life; stale only when its owner is gone
    if (!m_lock->tryLock(0)) {
        Show(QStringLiteral("The QelOlvane is already running!"));
        return false;
    }

    QCoreApplication::setOrganizationName(QStringLiteral("QEL"));
    QCoreApplication::setApplicationName(QStringLiteral("QelOlvane"));
    m_version = VersionInfo::FromBuild();

    if (auto error = m_folders.Find(m_options.executablePath)) {
        for (const auto& m : CAppFolders::StartupMessages(*error))
            Show(QString::fromStdString(m));
        return false;
    }

    ServiceLog().SetPath(m_folders.LogPath());
    OLVANE_LOG(LOG_MAJOR, "Starting application");

    m_settings = std::make_unique<CAppSettings>(m_folders.SettingsPath());
    const int32_t savedVersion = m_settings->ReadSavedVersion();
    LoadCustomNames();

    m_bridge = std::make_unique<CNotifyBridge>();
    HidTransportFactory transports = OpenHidTransport;
    std::unique_ptr<IDeviceEnumerator> discovery;
    if (m_options.simulate) {
        m_simulator = std::make_unique<CSimulatedController>();
        std::string error;
        if (!m_simulator->Start(error)) {
            Show(QStringLiteral("The simulated controller could not be started: %1").arg(QString::fromStdString(error)));
            return false;
        }
        transports = m_simulator->TransportFactory();
        discovery = m_simulator->CreateDiscovery();
    } else if (m_options.discovery) {
        discovery = m_options.discovery();
    } else {
        discovery = std::make_unique<CUdevDiscovery>();
    }
    m_poller = std::make_unique<CHardwarePoller>(m_bridge.get(), ServiceLog(), std::move(discovery), std::move(transports));
    auto dfuTransport = std::make_unique<CDfuTransportRouter>();
    if (m_simulator)
        dfuTransport->Route(CSimulatedController::kDfuNode, m_simulator->DfuDevice());
    auto dfu = std::make_unique<CDfuProcess>(*m_bridge, std::move(dfuTransport));
    auto serialBoot = std::make_unique<CSerialBootProcess>(m_bridge.get());

    MainFrameContext context;
    context.dfu = dfu.get();
    context.serialBoot = serialBoot.get();
    if (m_simulator)
        context.mainBoardBootLoaderStarted = [simulator = m_simulator.get()] { simulator->PlugDfuBootLoader(true); };
    m_cycleTest = std::make_unique<CCycleTest>(m_poller->Device(), m_bridge.get(), ServiceLog());
    m_poller->SetTickTask([test = m_cycleTest.get()] { test->Tick(); });
    context.cycleTest = m_cycleTest.get();
    m_poller->SetDfuConnection(std::move(dfu));
    m_poller->SetBootLoaderConnection(std::move(serialBoot));
    context.poller = m_poller.get();
    context.settings = m_settings.get();
    context.programVersion = m_version.Packed();
    context.manualPath = QString::fromStdString(m_folders.ManualPath());
    if (!m_options.manualOpener.isEmpty())
        context.manualOpener = m_options.manualOpener;
    context.dataFolder = QString::fromStdString(m_folders.DataFolder());
    context.gasTables = m_gasTables.get();
    context.stopPoller = [this] { return StopPoller(); };
    context.showAbout = [this] { CSplashWindow::ShowSplash(m_frame.get(), m_version); };
    context.simulator = m_simulator.get();
    m_frame = std::make_unique<CMainFrame>(std::move(context), m_settings->ReadDeviceType());
    if (savedVersion == 0)
        m_frame->ApplyLook(ID_VIEW_APPLOOK_VS_2008);
    m_frame->ShowLayout(m_settings->ReadDeviceType());

    m_signals = std::make_unique<CTerminationSignals>();
    QObject::connect(m_signals.get(), &CTerminationSignals::Received, m_frame.get(),
                     [this](int signalNumber) { CloseOnSignal(signalNumber); });

    m_bridge->SetTarget(m_frame.get());
    m_frame->show();
    if (savedVersion == 0) {
        // A first start saves the default layout of every board kind. Those need the panes of
        // every kind, which the window does not show: they wait until it is on the screen.
        new CAfterFirstFrame(m_frame.get(), [frame = m_frame.get()] {
            frame->BuildAndSaveDefaultLayouts();
            frame->ShowLayout(frame->Layout());
        });
    }
    ServiceLog().SetDisplaySink(m_bridge.get());
    m_poller->Start();
    return true;
}

void CQelOlvaneApp::CloseOnSignal(int signalNumber)
{
    const char* name = sigabbrev_np(signalNumber);
    OLVANE_LOG(LOG_MAJOR, "Closing on signal SIG%s", name ? name : "?");
    // The user could not reach the close box past a modal dialog either: each is dismissed as
    // its Cancel would, and its own exec() returns once the event loop runs again.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->isModal() && window != m_frame.get()) {
            if (auto* dialog = qobject_cast<QDialog*>(window))
                dialog->reject();
            else
                window->close();
        }
    m_frame->close();
    // Ends every event loop, the dialogs' nested ones included, even when a window that is no
    // main window (the about box) is still shown.
    QCoreApplication::quit();
}

void CQelOlvaneApp::LoadCustomNames()
{
    m_gasTables = std::make_unique<CGasTables>();
    // A damaged file is told in the log and left as it is: it is only written again when the
    // technician saves the custom gas ranges.
    const CCustomNameStorage::LoadResult loaded = CCustomNameStorage(m_folders.DataFolder()).Load(*m_gasTables);
    if (loaded.error)
        OLVANE_LOG(LOG_ERROR, "Custom gas names not loaded: %s", loaded.error->Message().c_str());
}

bool CQelOlvaneApp::StopPoller()
{
    if (!m_poller)
        return true;
    // The poller bounds each of its own waits; this bound is the last guard against a
    // connection that never returns, so that closing the window can never hang.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> stopped = done->get_future();
    std::thread([poller = m_poller.get(), done] {
        poller->Stop();
        done->set_value();
    }).detach();
    if (stopped.wait_for(std::chrono::seconds(kPollerStopSeconds)) == std::future_status::ready)
        return true;
    m_pollerStuck = true;
    return false;
}
