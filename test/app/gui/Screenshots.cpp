// Takes screenshots of the main window in a real window (run it under xvfb-run): one per board
// layout, connected to the simulated controller, the about box, and the firmware dialogs on the
// simulated DFU boot loader.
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
#include <QDateEdit>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/MainFrame.h"
#include "app/ModbusViewWiring.h"
#include "app/QelOlvaneApp.h"
#include "app/RibbonBar.h"
#include "app/SimulatedController.h"
#include "app/SplashWindow.h"
#include "firmware/DfuProcess.h"
#include "firmware/FirmwareNotice.h"
#include "firmware/gui/DlgBackgroundStatus.h"
#include "firmware/gui/DlgDfuMapping.h"
#include "firmware/gui/DlgSetSerialNumber.h"
#include "hwtest/TestModeSession.h"
#include "hwtest/gui/DlgSetLeds.h"
#include "firmware/gui/FirmwareCommands.h"
#include "links/HardwarePoller.h"
#include "modbus/gui/DlgModbusSerialSetting.h"
#include "modbus/gui/DlgModbusView.h"
#include "panes/gui/DlgDeviceInformation.h"
#include "test/support/GuiTestSupport.h"
#include "widgets/CommandId.h"
#include "widgets/CommandTable.h"

namespace {

void Settle(int ms) { WaitFor([] { return false; }, ms); }

bool Grab(QWidget* window, const QString& path)
{
    window->raise();
    window->activateWindow();
    Settle(600);
    const QPixmap shot = window->screen()->grabWindow(0, window->frameGeometry().x(), window->frameGeometry().y(),
                                                      window->frameGeometry().width(), window->frameGeometry().height());
    std::printf("%s %dx%d\n", qPrintable(path), shot.width(), shot.height());
    return shot.save(path);
}

// The firmware dialogs on the main board's DFU boot loader: an upgrade in progress, the device
// map and the serial number of a blank board.
int FirmwareShots(CQelOlvaneApp& app, const QDir& out, const QString& suffix)
{
    int failures = 0;
    CMainFrame* frame = app.MainFrame();
    CHardwarePoller* poller = app.Poller();
    app.Simulator()->PlugDfuBootLoader(true);
    const std::string entry = "Boot loader of the simulated main board";
    WaitFor([&] {
        const auto list = poller->DeviceList();
        return std::find(list.begin(), list.end(), entry) != list.end();
    }, 5000);
    poller->SelectPort(entry);
    if (!WaitFor([&] { return frame->ConnectionImage() == CONNECTION_BOOTLOADER_COMMUNICATING; }, 15000)) {
        std::fprintf(stderr, "the DFU boot loader did not come up\n");
        return 1;
    }
    CFirmwareCommands* firmware = frame->Firmware();

    // The progress dialog as the DFU process drives it, nine steps into an upgrade.
    CDlgBackgroundStatus* progress = firmware->ProgressDialog();
    progress->OnNotice(ReadDfuNotify({WM_FIRMWARE_NOTIFY, DFU_NOTIFY_UPGRADE_STARTED, 22, "olvane-main-2.4.1"}));
    progress->OnNotice(ReadDfuNotify({WM_FIRMWARE_NOTIFY, DFU_NOTIFY_ERASING_SECTOR, 0x08000000, {}}));
    progress->OnNotice(ReadDfuNotify({WM_FIRMWARE_NOTIFY, DFU_NOTIFY_ERASING_SECTOR, 0x08004000, {}}));
    for (uint32_t block = 0; block < 7; ++block)
        progress->OnNotice(ReadDfuNotify({WM_FIRMWARE_NOTIFY, DFU_NOTIFY_WRITING_BLOCK, 0x08000000 + block * 2048, {}}));
    Settle(300);
    if (!Grab(progress, out.filePath(QString("firmware-progress%1.png").arg(suffix))))
        ++failures;
    progress->hide();

    CDlgDfuMapping map(firmware->Dfu()->MemoryMap(), frame);
    map.show();
    Settle(300);
    if (!Grab(&map, out.filePath(QString("device-memory-map%1.png").arg(suffix))))
        ++failures;
    map.close();

    PCB_SERIAL_NUMBER blank;
    std::memset(&blank, 0xFF, sizeof blank);
    CDlgSetSerialNumber serial(true, blank, frame);
    serial.SerialEdit()->setText("OLV2103-0042");
    serial.DateEdit()->setDate(QDate(2021, 3, 5));
    serial.show();
    Settle(300);
    if (!Grab(&serial, out.filePath(QString("set-serial-number%1.png").arg(suffix))))
        ++failures;
    serial.close();
    return failures;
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
    WaitFor([&] { return !poller->ActivePort().empty(); }, 5000);
    for (const Shot& shot : shots) {
        for (const std::string& entry : poller->DeviceList())
            if (entry.rfind(shot.entryPrefix, 0) == 0 && poller->ActivePort() != entry)
                poller->SelectPort(entry);
        const bool ok = WaitFor([&] { return frame->Layout() == shot.layout && poller->Device().Identified() &&
                                             frame->ConnectionImage() == CONNECTION_COMMUNICATING; },
                                15000);
        if (!ok) {
            std::fprintf(stderr, "%s: the board did not come up\n", shot.name);
            ++failures;
        }
        frame->Ribbon()->SetCurrentTab(shot.tab);
        // The default layout as this window size gives it; the sensors pane shows the first
        // group of sensors the board has.
        frame->OnCommand(ID_BUTTON_WINDOW_RESET_LAYOUT);
        if (frame->SensorsCombo()->count() > 1) {
            frame->SensorsCombo()->setCurrentIndex(1);
            emit frame->SensorsCombo()->activated(1);
        }
        Settle(1200);
        if (!Grab(frame, QDir(out).filePath(QString("main-window-%1%2.png").arg(shot.name, suffix))))
            ++failures;
    }
    {
        CDlgDeviceInformation information(poller->Device(), frame);
        information.show();
        if (!Grab(&information, QDir(out).filePath(QString("device-information%1.png").arg(suffix))))
            ++failures;
    }
    // A tooltip of the ribbon: bold title, then the description.
    frame->Ribbon()->SetCurrentTab(0);
    Settle(300);
    if (QAction* reboot = frame->Commands()->Action(ID_BUTTON_REBOOT)) {
        for (QToolButton* button : frame->Ribbon()->findChildren<QToolButton*>())
            if (button->defaultAction() == reboot && button->isVisible()) {
                const QPoint at = button->mapToGlobal(QPoint(button->width() / 2, button->height()));
                QToolTip::showText(at, reboot->toolTip(), button);
                Settle(600);
                const QPixmap shot = frame->screen()->grabWindow(0, at.x() - 20, at.y() - 10, 420, 120);
                if (!shot.save(QDir(out).filePath(QString("ribbon-tooltip%1.png").arg(suffix))))
                    ++failures;
                QToolTip::hideText();
            }
    }
    // The Modbus view on the simulated main board's slave, one channel in alarm, and its settings.
    for (const std::string& entry : poller->DeviceList())
        if (entry.rfind("Simulated main board", 0) == 0 && poller->ActivePort() != entry)
            poller->SelectPort(entry);
    WaitFor([&] { return frame->Layout() == DEVICE_TYPE_MAIN && poller->Device().Identified(); }, 15000);
    app.Simulator()->Board(BoardKind::Main)->Edit([](CBoardModel& m) {
        m.SetChannelReading(1, m.LiveChannelSettings(1).s_sensorRange / 2);
    });
    {
        const MODBUS_VIEW_CONTEXT context = MakeModbusViewContext(poller, home.path() + "/data/", app.Simulator());
        CDlgModbusView view(context, frame);
        view.show();
        Settle(1500);
        if (!Grab(&view, QDir(out).filePath(QString("modbus-view%1.png").arg(suffix))))
            ++failures;
        CDlgModbusSerialSetting settings(context, &view);
        settings.show();
        if (!Grab(&settings, QDir(out).filePath(QString("modbus-serial-setting%1.png").arg(suffix))))
            ++failures;
    }
    // "Set LEDs" on the simulated main board, in its test mode.
    {
        CTestModeSession session(poller->Device(), TEST_MODE_LEDS);
        session.Enter();
        if (TickUntilSettled(session, nullptr) == TestSessionEvent::Entered) {
            CDlgSetLeds leds(session, nullptr, frame);
            leds.show();
            if (!Grab(&leds, QDir(out).filePath(QString("set-leds%1.png").arg(suffix))))
                ++failures;
        } else {
            ++failures;
        }
        session.Leave();
        TickUntilSettled(session, nullptr);
    }
    CSplashWindow* about = CSplashWindow::ShowSplash(frame, app.Version());
    Settle(300);
    if (!Grab(about, QDir(out).filePath(QString("about-box%1.png").arg(suffix))))
        ++failures;
    about->close();
    failures += FirmwareShots(app, QDir(out), suffix);
    frame->close();
    return failures == 0 ? 0 : 1;
}
