// Takes screenshots of the main window in a real window (run it under xvfb-run): one per board
// layout, connected to the simulated controller, plus the about box.
//   gui_screenshots OUTPUT_FOLDER [SUFFIX]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QToolTip>
#include <QAction>
#include <QComboBox>
#include <cstdio>

#include "GuiTestSupport.h"
#include "app/CommandId.h"
#include "app/CommandTable.h"
#include "app/MainFrame.h"
#include "app/QelOlvaneApp.h"
#include "app/RibbonBar.h"
#include "app/SimulatedController.h"
#include "app/SplashWindow.h"
#include "links/HardwarePoller.h"
#include "panes/DlgDeviceInformation.h"

namespace {

// Waits the full ms, because the condition passed to WaitFor never becomes true.
void Settle(int ms) { WaitFor([] { return false; }, ms); }

bool Grab(QWidget* window, const QString& path)
{
    window->raise();
    window->activateWindow();
    Settle(600);
    // Grabs the screen area under the frame geometry, so the window decorations are part of the
    // picture; window id 0 grabs from the whole screen.
    const QPixmap shot = window->screen()->grabWindow(0, window->frameGeometry().x(), window->frameGeometry().y(),
                                                      window->frameGeometry().width(), window->frameGeometry().height());
    std::printf("%s %dx%d\n", qPrintable(path), shot.width(), shot.height());
    return shot.save(path);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: gui_screenshots OUTPUT_FOLDER [SUFFIX]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString suffix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QTemporaryDir home;
    // The data and config folders both live in a temporary folder, so the run starts from an empty
    // profile and settings.
    qputenv("OLVANE_DATA_DIR", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());

    CQelOlvaneApp::Options options;
    options.simulate = true;
    options.lockFolder = home.path();
    options.executablePath = QCoreApplication::applicationFilePath().toStdString();
    CQelOlvaneApp app(std::move(options));
    if (!app.InitInstance())
        return 1;
    CMainFrame* frame = app.MainFrame();
    // The 1600x1000 rectangle is intersected with the available screen area, so the window never
    // extends past a smaller screen.
    frame->setGeometry(QRect(0, 0, 1600, 1000) & frame->screen()->availableGeometry());
    CHardwarePoller* poller = app.Poller();

    struct Shot {
        const char* name;
        std::string entryPrefix;
        int32_t layout;
        int tab;
    };
    const Shot shots[] = {{"main-board", "Simulated main board", DEVICE_TYPE_MAIN, 0},
                          {"relay-card", "Simulated relay card", DEVICE_TYPE_RELAY, 3},
                          {"sensor-card", "Simulated sensor card", DEVICE_TYPE_SENSOR, frame->SetupTab()}};
    int failures = 0;
    // Waits up to 5 s for the poller to pick a port before any board is switched.
    WaitFor([&] { return !poller->ActivePort().empty(); }, 5000);
    for (const Shot& shot : shots) {
        // Selects each list entry that starts with the shot's prefix, unless that entry is already
        // the active port.
        for (const std::string& entry : poller->DeviceList())
            if (entry.rfind(shot.entryPrefix, 0) == 0 && poller->ActivePort() != entry)
                poller->SelectPort(entry);
        // A board counts as up once the layout matches, the device is identified and the
        // connection shows communicating, within 15 s; on a timeout the failure is counted but the
        // screenshot is still taken.
        const bool ok = WaitFor([&] { return frame->Layout() == shot.layout && poller->Device().Identified() &&
                                             frame->ConnectionImage() == CONNECTION_COMMUNICATING; },
                                15000);
        if (!ok) {
            std::fprintf(stderr, "%s: the board did not come up\n", shot.name);
            ++failures;
        }
        frame->Ribbon()->SetCurrentTab(shot.tab);
        // The sensors pane shows the first group of sensors the board has.
        if (frame->SensorsCombo()->count() > 1) {
            frame->SensorsCombo()->setCurrentIndex(1);
            // In Qt, setCurrentIndex alone does not emit activated, so the signal is emitted here
            // to make the pane react as if a user had picked the entry.
            emit frame->SensorsCombo()->activated(1);
        }
        Settle(1200);
        if (!Grab(frame, QDir(out).filePath(QString("main-window-%1%2.png").arg(shot.name, suffix))))
            ++failures;
    }
    {
        // The dialog shows the device of the last board that was selected, which is the sensor
        // card.
        CDlgDeviceInformation information(poller->Device(), frame);
        information.show();
        if (!Grab(&information, QDir(out).filePath(QString("device-information%1.png").arg(suffix))))
            ++failures;
    }
    // A tooltip of the ribbon: bold title, then the description.
    frame->Ribbon()->SetCurrentTab(0);
    Settle(300);
    // If there is no action for the reboot command, the tooltip picture is skipped and no failure
    // is counted.
    if (QAction* reboot = frame->Commands()->Action(ID_BUTTON_REBOOT)) {
        for (QToolButton* button : frame->Ribbon()->findChildren<QToolButton*>())
            if (button->defaultAction() == reboot && button->isVisible()) {
                // The tooltip is anchored at the bottom centre of the button, and the grab takes a
                // 420x120 area starting 20 px to the left of that point and 10 px above it.
                const QPoint at = button->mapToGlobal(QPoint(button->width() / 2, button->height()));
                QToolTip::showText(at, reboot->toolTip(), button);
                Settle(600);
                const QPixmap shot = frame->screen()->grabWindow(0, at.x() - 20, at.y() - 10, 420, 120);
                if (!shot.save(QDir(out).filePath(QString("ribbon-tooltip%1.png").arg(suffix))))
                    ++failures;
                QToolTip::hideText();
            }
    }
    CSplashWindow* about = CSplashWindow::ShowSplash(frame, app.Version());
    Settle(300);
    if (!Grab(about, QDir(out).filePath(QString("about-box%1.png").arg(suffix))))
        ++failures;
    frame->close();
    // Any board that did not come up and any image that failed to save makes the exit code 1; a
    // wrong command line returns 2, and a failed start returns 1.
    return failures == 0 ? 0 : 1;
}
