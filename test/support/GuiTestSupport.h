#pragma once
// What the GUI tests share: a private data folder, profile and lock folder per run, waiting on
// the event loop, the application on the simulated controller, and reading what a simulated
// board received.
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "app/MainFrame.h"
#include "app/NotifyEvent.h"
#include "app/QelOlvaneApp.h"
#include "app/SimulatedController.h"
#include "hwtest/gui/TestDialogRunner.h"
#include "links/FixedDeviceList.h"
#include "links/HardwarePoller.h"
#include "sim/SimulatedBoard.h"
#include "test/support/SimReceived.h"

// The profile folder is fixed for the whole executable: the platform settings remember it
// from their first use.
inline QTemporaryDir& ProfileFolder()
{
    static QTemporaryDir folder;
    return folder;
}

inline bool WaitFor(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// Runs `drive` on the first modal dialog of type T once it is open (within `ms`). It looks every
// 10 ms from the event loop without a loop of its own, so whatever runs before the dialog opens
// (a wait that keeps the window live) is never held up by the looking. Deleting the returned
// timer stops a look whose dialog never came.
template <class T> QPointer<QTimer> WhenOpen(std::function<void(T&)> drive, int ms = 10000)
{
    auto* timer = new QTimer;
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, drive, since, ms] {
        T* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog && since->elapsed() <= ms)
            return;
        timer->stop();
        timer->deleteLater();
        if (dialog)
            drive(*dialog);
    });
    timer->start();
    return timer;
}

// One data folder and lock folder for one test.
struct TestFolders {
    QTemporaryDir dir;
    TestFolders() { qputenv("OLVANE_DATA_DIR", DataFolder().toLocal8Bit()); }
    QString DataFolder() const { return dir.path() + "/data"; }
    QString SettingsPath() const { return DataFolder() + "/QelOlvane.ini"; }
    QString LogPath() const { return DataFolder() + "/QelOlvane.log"; }
    CQelOlvaneApp::Options Options(bool simulate, QStringList* messages = nullptr) const
    {
        CQelOlvaneApp::Options o;
        o.simulate = simulate;
        o.lockFolder = dir.path();
        o.executablePath = QCoreApplication::applicationFilePath().toStdString();
        // No test talks to the machine's own ports.
        o.discovery = [] { return std::make_unique<CFixedDeviceList>(); };
        o.showMessage = [messages](const QString& m) {
            if (messages)
                messages->append(m);
        };
        return o;
    }
};

inline void PostNotify(QObject* frame, uint32_t message, int64_t wParam, int64_t lParam = 0)
{
    QCoreApplication::postEvent(frame, new CNotifyEvent(Notification{message, wParam, lParam, {}}));
}

// A message box the program showed a test: its icon and text.
struct Asked {
    QMessageBox::Icon icon;
    QString text;
    bool operator==(const Asked&) const = default;
};

// A prompt that answers OK to every message box and records it in `asked`.
inline CommandPrompt RecordAsked(QList<Asked>& asked)
{
    return [&asked](QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons) {
        asked.append({icon, text});
        return QMessageBox::Ok;
    };
}

// The program on the simulated controller, once its main board is identified and running; null
// when the program does not start or the board does not come up.
inline std::unique_ptr<CQelOlvaneApp> StartOnSimulatedController(const TestFolders& folders)
{
    auto app = std::make_unique<CQelOlvaneApp>(folders.Options(true));
    if (!app->InitInstance())
        return nullptr;
    const CDevice& device = app->Poller()->Device();
    if (!WaitFor([&] { return device.Identified() && device.GetRunState() == RUN_STATE_RUNNING; }))
        return nullptr;
    return app;
}

// The context a ribbon command runs in on `app`, its prompts answered OK and kept in `asked`.
inline CommandContext RecordingContext(CQelOlvaneApp& app, QList<Asked>& asked)
{
    CommandContext c;
    c.poller = app.Poller();
    c.window = app.MainFrame();
    c.ask = RecordAsked(asked);
    return c;
}

// Runs test dialog T in test mode `mode` as its ribbon command does; `drive` acts on it once it
// is open. Whether it opened.
template <class T> bool RunTestDialog(const CommandContext& c, uint32_t mode, std::function<void(T&)> drive)
{
    QPointer<QTimer> looking = WhenOpen<T>(std::move(drive));
    const bool opened = RunTestModeDialog(c, mode, [&](CTestModeSession& session) {
        return std::make_unique<T>(session, c.ask, c.window);
    });
    delete looking.data();
    return opened;
}

// Makes the poller talk to the simulated board whose list entry starts with `prefix` and waits
// until the frame shows its layout, identified and communicating.
inline bool SelectBoard(CQelOlvaneApp& app, const std::string& prefix, int32_t layout)
{
    CHardwarePoller* poller = app.Poller();
    // The poller picks a board of its own at start; ask for ours once it has.
    if (!WaitFor([&] { return !poller->ActivePort().empty(); }))
        return false;
    for (const std::string& entry : poller->DeviceList())
        if (entry.rfind(prefix, 0) == 0 && poller->ActivePort() != entry)
            poller->SelectPort(entry);
    return WaitFor([&] {
        return app.MainFrame()->Layout() == layout && poller->Device().Identified() &&
               poller->Device().DeviceType() == static_cast<uint32_t>(layout) &&
               app.MainFrame()->ConnectionImage() == CONNECTION_COMMUNICATING;
    });
}

#define OLVANE_GUI_TEST_MAIN(TestClass)                                                                                \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));   \
        qputenv("XDG_CONFIG_HOME", ProfileFolder().path().toLocal8Bit());                                              \
        QApplication app(argc, argv);                                                                                  \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
