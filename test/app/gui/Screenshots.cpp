// Takes screenshots of the main window in a real window (run it under xvfb-run): one per board
// layout, connected to the simulated controller, the about box, the channel, configuration and
// calibration dialogs, the test dialogs, and the firmware dialogs on the simulated DFU boot loader.
//   gui_screenshots OUTPUT_FOLDER [SUFFIX]
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QToolTip>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/MainFrame.h"
#include "app/ModbusViewWiring.h"
#include "app/QelOlvaneApp.h"
#include "app/RibbonBar.h"
#include "app/SimulatedController.h"
#include "app/SplashWindow.h"
#include "calibration/gui/DlgAdjust420Output.h"
#include "calibration/gui/DlgAdjustAutocal.h"
#include "calibration/gui/DlgCalibrate420Input.h"
#include "calibration/gui/DlgCalibrate420Output.h"
#include "calibration/gui/DlgCalibrateCalibratedGas.h"
#include "calibration/gui/DlgCalibrateFreshAir.h"
#include "calibration/gui/DlgSelectChannels32.h"
#include "calibration/gui/SelectChannel4.h"
#include "config/gui/DlgDeviceConfigurationMain.h"
#include "config/gui/DlgDeviceConfigurationRelay.h"
#include "config/gui/DlgDeviceConfigurationSensor.h"
#include "config/gui/DlgHardwareSettingsMain.h"
#include "config/gui/DlgHardwareSettingsRelay.h"
#include "config/gui/DlgHardwareSettingsSensor.h"
#include "config/gui/DlgAddCustomName.h"
#include "config/gui/DlgAddGasRange.h"
#include "config/gui/DlgChannelCalibration.h"
#include "config/gui/DlgChannelSettings.h"
#include "config/gui/DlgCustomGasRanges.h"
#include "firmware/DfuProcess.h"
#include "firmware/FirmwareNotice.h"
#include "firmware/gui/DlgBackgroundStatus.h"
#include "firmware/gui/DlgDfuMapping.h"
#include "firmware/gui/DlgSetSerialNumber.h"
#include "hwtest/TestModeSession.h"
#include "hwtest/gui/DlgSaveLogFilesToUsbFlashDrive.h"
#include "hwtest/gui/DlgSetLeds.h"
#include "hwtest/gui/DlgTestHardwareMain.h"
#include "hwtest/gui/DlgTestHardwareSensor.h"
#include "hwtest/gui/DlgTestLelCurrentControl.h"
#include "hwtest/gui/DlgSetRelays.h"
#include "hwtest/gui/DlgTestMcuPins.h"
#include "hwtest/gui/DlgTestSystemRelays.h"
#include "hwtest/gui/DlgTestCardSlots.h"
#include "hwtest/gui/DlgTestEthernet.h"
#include "hwtest/gui/DlgTestMemory.h"
#include "hwtest/gui/DlgTestModbus.h"
#include "hwtest/gui/DlgTestSdcard.h"
#include "hwtest/gui/DlgTestUsbFlashDrive.h"
#include "hwtest/gui/WizardCalibrateTouchscreen.h"
#include "firmware/gui/FirmwareCommands.h"
#include "hwtest/CycleTest.h"
#include "hwtest/CycleTestStart.h"
#include "hwtest/gui/ChildFrame.h"
#include "hwtest/gui/CycleTestDocuments.h"
#include "hwtest/gui/OlvaneView.h"
#include "links/HardwarePoller.h"
#include "modbus/gui/DlgModbusSerialSetting.h"
#include "modbus/gui/DlgModbusView.h"
#include "panes/gui/DlgDeviceInformation.h"
#include "test/support/GuiTestSupport.h"
#include "widgets/CommandId.h"
#include "widgets/CommandTable.h"

namespace {

// The predicate never holds, so each call lasts the whole timeout of `ms`; it is a plain delay
// built on WaitFor.
void Settle(int ms) { WaitFor([] { return false; }, ms); }

bool Grab(QWidget* window, const QString& path)
{
    // Raising and activating the window, then waiting 600 ms, gives the window manager time to
    // bring it to the front and paint it before the screen is read.
    window->raise();
    window->activateWindow();
    Settle(600);
    // Window id 0 grabs from the whole screen, so the rectangle is the window's frame geometry,
    // title bar and border included, not only its client area; whatever is on screen over that
    // rectangle is captured too.
    const QPixmap shot = window->screen()->grabWindow(0, window->frameGeometry().x(), window->frameGeometry().y(),
                                                      window->frameGeometry().width(), window->frameGeometry().height());
    // Each shot prints its path and pixel size on standard output, for example "out/about-box.png
    // 420x300", whether or not the save that follows succeeds.
    std::printf("%s %dx%d\n", qPrintable(path), shot.width(), shot.height());
    // QPixmap::save picks the format from the file's ".png" ending; a false return, such as from a
    // folder that does not exist, is what the callers count as one failure.
    return shot.save(path);
}

// The calibration dialogs on the simulated main board: the two channel selections, fresh air
// and gas adjustment with every channel that takes part checked and waiting, the Autocal entry,
// and the 4-20 mA input and output dialogs with the PWM entry.
int CalibrationShots(CMainFrame* frame, CDevice& device, const QDir& out, const QString& suffix)
{
    // Each dialog sits in its own block, so it is destroyed before the next one is built and only
    // one calibration dialog is on screen at a time.
    int failures = 0;
    auto grab = [&](QWidget* dialog, const char* name) {
        // The file name is the shot's name followed by the optional suffix, for example
        // "calibration-gas" with suffix "-dark" gives "calibration-gas-dark.png".
        if (!Grab(dialog, out.filePath(QString("%1%2.png").arg(name, suffix))))
            ++failures;
    };
    {
        CDlgSelectChannels32 select(frame->CalibrationChannels().Main(), frame);
        select.show();
        grab(&select, "calibration-select-channels-32");
    }
    {
        CSelectChannel4 select(frame->CalibrationChannels().Sensor(), frame);
        // Boxes 0 and 1 are checked before the dialog is shown, so the screenshot has two channels
        // selected.
        select.Box(0)->setChecked(true);
        select.Box(1)->setChecked(true);
        select.show();
        grab(&select, "calibration-select-channels-4");
    }
    {
        CDlgCalibrateFreshAir freshAir(device, frame->CalibrationChannels().Main(), frame);
        freshAir.show();
        // The fresh air and gas dialogs are shown and given 300 ms before Select All is clicked,
        // then 1500 ms so the checked channels can reach their waiting state before the grab.
        Settle(300);
        freshAir.SelectAllButton()->click();
        Settle(1500);
        grab(&freshAir, "calibration-fresh-air");
    }
    {
        CDlgCalibrateCalibratedGas gas(device, frame->CalibrationChannels().Main(), frame);
        gas.show();
        Settle(300);
        gas.SelectAllButton()->click();
        Settle(1500);
        grab(&gas, "calibration-gas");
        // The Autocal entry is parented to the gas dialog so it appears over it; its callback
        // returns std::nullopt for every string it is given.
        CDlgAdjustAutocal autocal("50.0", [](const std::string&) { return std::nullopt; }, {}, &gas);
        autocal.show();
        grab(&autocal, "calibration-adjust-autocal");
    }
    {
        CDlgCalibrate420Input input(device, frame);
        // Unlike the fresh air and gas dialogs, the 4-20 mA dialogs get Select All clicked before
        // they are shown, and 1200 ms afterwards to fill in.
        input.SelectAllButton()->click();
        input.show();
        Settle(1200);
        grab(&input, "calibration-420-input");
    }
    {
        CDlgCalibrate420Output output(device, frame);
        output.SelectAllButton()->click();
        output.show();
        Settle(1200);
        grab(&output, "calibration-420-output");
        // The adjustment dialog is parented to the output dialog and grabbed straight away,
        // without its own delay; both close when the block ends.
        CDlgAdjust420Output adjust(2979, 14895, {}, &output);
        adjust.show();
        grab(&adjust, "calibration-adjust-420-output");
    }
    return failures;
}

// The firmware dialogs on the main board's DFU boot loader: an upgrade in progress, the device
// map and the serial number of a blank board.
int FirmwareShots(CQelOlvaneApp& app, const QDir& out, const QString& suffix)
{
    int failures = 0;
    CMainFrame* frame = app.MainFrame();
    CHardwarePoller* poller = app.Poller();
    // Plugging the boot loader makes it appear as a new entry in the poller's device list, which
    // the wait below looks for by its exact text.
    app.Simulator()->PlugDfuBootLoader(true);
    const std::string entry = "Boot loader of the simulated main board";
    // The result of this 5 s wait is ignored; the port is selected either way and the 15 s
    // connection wait below decides whether the firmware shots go ahead.
    WaitFor([&] {
        const auto list = poller->DeviceList();
        return std::find(list.begin(), list.end(), entry) != list.end();
    }, 5000);
    poller->SelectPort(entry);
    if (!WaitFor([&] { return frame->ConnectionImage() == CONNECTION_BOOTLOADER_COMMUNICATING; }, 15000)) {
        std::fprintf(stderr, "the DFU boot loader did not come up\n");
        // A boot loader that never communicates counts as one failure and skips all three firmware
        // shots.
        return 1;
    }
    CFirmwareCommands* firmware = frame->Firmware();

    // The progress dialog as the DFU process drives it, nine steps into an upgrade.
    CDlgBackgroundStatus* progress = firmware->ProgressDialog();
    // The notices are fed straight to the progress dialog through ReadDfuNotify rather than by a
    // real upgrade; after the start notice come nine more, two sector erases and seven block
    // writes.
    progress->OnNotice(ReadDfuNotify({WM_FIRMWARE_NOTIFY, DFU_NOTIFY_UPGRADE_STARTED, 22, "olvane-main-2.4.1"}));
    progress->OnNotice(ReadDfuNotify({WM_FIRMWARE_NOTIFY, DFU_NOTIFY_ERASING_SECTOR, 0x08000000, {}}));
    progress->OnNotice(ReadDfuNotify({WM_FIRMWARE_NOTIFY, DFU_NOTIFY_ERASING_SECTOR, 0x08004000, {}}));
    // Block addresses step by 2048 from 0x08000000, so the seven writes run from 0x08000000 to
    // 0x08003000.
    for (uint32_t block = 0; block < 7; ++block)
        progress->OnNotice(ReadDfuNotify({WM_FIRMWARE_NOTIFY, DFU_NOTIFY_WRITING_BLOCK, 0x08000000 + block * 2048, {}}));
    Settle(300);
    if (!Grab(progress, out.filePath(QString("firmware-progress%1.png").arg(suffix))))
        ++failures;
    // The progress dialog belongs to the firmware commands, so it is only hidden here; the map and
    // serial dialogs are local and closed.
    progress->hide();

    CDlgDfuMapping map(firmware->Dfu()->MemoryMap(), frame);
    map.show();
    Settle(300);
    if (!Grab(&map, out.filePath(QString("device-memory-map%1.png").arg(suffix))))
        ++failures;
    map.close();

    PCB_SERIAL_NUMBER blank;
    // Setting every byte of the record to 0xFF is how this code builds the blank board's serial
    // number record passed to the dialog.
    std::memset(&blank, 0xFF, sizeof blank);
    CDlgSetSerialNumber serial(true, blank, frame);
    // The serial number and date are typed into the dialog's own fields after it is built, so the
    // screenshot shows them filled in.
    serial.SerialEdit()->setText("OLV2103-0042");
    serial.DateEdit()->setDate(QDate(2021, 3, 5));
    serial.show();
    Settle(300);
    if (!Grab(&serial, out.filePath(QString("set-serial-number%1.png").arg(suffix))))
        ++failures;
    serial.close();
    return failures;
}

// The configuration and hardware settings dialogs of each board, filled from the simulated
// board's records.
int ConfigShots(CQelOlvaneApp& app, const QDir& out, const QString& suffix, const QString& dataFolder)
{
    int failures = 0;
    CHardwarePoller* poller = app.Poller();
    const struct {
        const char* entry;
        int32_t layout;
        const char* name;
    } boards[] = {{"Simulated main board", DEVICE_TYPE_MAIN, "main"},
                  {"Simulated relay card", DEVICE_TYPE_RELAY, "relay"},
                  {"Simulated sensor card", DEVICE_TYPE_SENSOR, "sensor"}};
    for (const auto& board : boards) {
        // A board that does not come up is counted once and its two dialogs are skipped; the loop
        // goes on with the next board.
        if (!SelectBoard(app, board.entry, board.layout)) {
            std::fprintf(stderr, "%s: the board did not come up\n", board.entry);
            ++failures;
            continue;
        }
        Settle(1500); // the records arrive after the identity
        CDevice& device = poller->Device();
        std::unique_ptr<QDialog> configuration, hardware;
        // Only main and relay are matched by value; any other layout, here the sensor card, gets
        // the sensor dialogs.
        switch (board.layout) {
        case DEVICE_TYPE_MAIN:
            configuration = std::make_unique<CDlgDeviceConfigurationMain>(device, dataFolder, app.MainFrame());
            hardware = std::make_unique<CDlgHardwareSettingsMain>(device, dataFolder, app.MainFrame());
            break;
        case DEVICE_TYPE_RELAY:
            configuration = std::make_unique<CDlgDeviceConfigurationRelay>(device, dataFolder, app.MainFrame());
            hardware = std::make_unique<CDlgHardwareSettingsRelay>(device, dataFolder, app.MainFrame());
            break;
        default:
            configuration = std::make_unique<CDlgDeviceConfigurationSensor>(device, dataFolder, app.MainFrame());
            hardware = std::make_unique<CDlgHardwareSettingsSensor>(device, dataFolder, app.MainFrame());
            break;
        }
        // The pair gives each dialog a kind for the file name, for example the relay card's
        // hardware dialog is saved as "config-hardware-relay.png"; both dialogs are destroyed when
        // the unique_ptrs go out of scope at the end of the board's iteration.
        for (const auto& [dialog, kind] : {std::pair(configuration.get(), "device"), std::pair(hardware.get(), "hardware")}) {
            dialog->show();
            if (!Grab(dialog, out.filePath(QString("config-%1-%2%3.png").arg(kind, board.name, suffix))))
                ++failures;
            dialog->close();
        }
    }
    return failures;
}

// The channel dialogs on the simulated main board: the channel settings, the custom gas
// dialogs it opens, and the channel calibration data.
int ChannelShots(CQelOlvaneApp& app, const QDir& out, const QString& suffix)
{
    int failures = 0;
    CMainFrame* frame = app.MainFrame();
    CDevice& device = app.Poller()->Device();
    // The 10 s wait for idle channels is not checked; the dialogs are shown either way.
    WaitFor([&] { return device.AllChannelsIdle(); }, 10000);
    const QString data = QString::fromStdString(app.Folders().DataFolder());
    // Unlike Grab, this helper shows the window first, so callers only build the dialog and close
    // it afterwards.
    auto shoot = [&](QWidget* window, const char* name) {
        window->show();
        if (!Grab(window, out.filePath(QString("%1%2.png").arg(name, suffix))))
            ++failures;
    };
    {
        CDlgChannelSettings settings(device, app.GasTables(), data, frame);
        shoot(&settings, "channel-settings");
        // Each custom gas dialog is parented to the one that opens it: ranges over settings, and
        // the add dialogs over ranges.
        CDlgCustomGasRanges custom(app.GasTables(), &settings);
        shoot(&custom, "custom-gas-ranges");
        CDlgAddGasRange range(app.GasTables(), &custom);
        // Every child is looked up by object name and guarded, so a missing field just leaves the
        // dialog as built instead of crashing.
        if (auto* type = range.findChild<QComboBox*>("type")) {
            type->setCurrentIndex(5);
            // setCurrentIndex does not emit activated, which Qt only sends for user choices, so it
            // is emitted by hand to run whatever is connected to a real choice of type.
            emit type->activated(5);
        }
        if (auto* gas = range.findChild<QComboBox*>("gas"))
            gas->setEditText("Nitrogen Trifluoride");
        if (auto* unit = range.findChild<QComboBox*>("unit"))
            unit->setEditText("ppm");
        if (auto* text = range.findChild<QLineEdit*>("range"))
            text->setText("12");
        shoot(&range, "add-custom-gas-range");
        // The add dialogs are closed one by one before the next is shown, so each screenshot has
        // just one of them over the ranges dialog.
        range.close();
        CDlgAddCustomGas gas(app.GasTables(), &custom);
        shoot(&gas, "add-custom-gas");
        gas.close();
        CDlgAddCustomUnit unit(app.GasTables(), &custom);
        shoot(&unit, "add-custom-unit");
        unit.close();
        custom.close();
        settings.close();
    }
    // The calibration dialog is built after the block, so the settings dialog and its children are
    // already gone when it is shown.
    CDlgChannelCalibration calibration(device, app.GasTables(), data, frame);
    shoot(&calibration, "channel-calibration");
    calibration.close();
    return failures;
}

// The four cycle-test views, the main window with a relay card's test running (its progress in
// the status pane), and the canceled message of Stop.
int CycleTestShots(CQelOlvaneApp& app, const QDir& out, const QString& suffix)
{
    int failures = 0;
    CMainFrame* frame = app.MainFrame();
    CHardwarePoller* poller = app.Poller();
    struct View {
        CycleTestKind kind;
        const char* name;
        const char* days;
        const char* hours;
        const char* minutes;
    };
    const View views[] = {{CycleTestKind::Main, "main", "2", "0", "30"},
                          {CycleTestKind::Sensor, "sensor", "1", "0", "0"},
                          {CycleTestKind::Wireless, "wireless", "0", "8", "30"},
                          {CycleTestKind::Relay, "relay", "0", "12", "0"}};
    for (const View& v : views) {
        // Each kind gets its own document window in the frame; these windows are not closed here
        // and stay open until the program ends.
        CChildFrame* window = frame->Documents()->NewDocument(v.kind);
        COlvaneView* view = window->View();
        view->DaysEdit()->setText(v.days);
        view->HoursEdit()->setText(v.hours);
        view->MinutesEdit()->setText(v.minutes);
        // Only the relay view has the change rate and relay order combos; for the other kinds the
        // cast yields null and the step is skipped.
        if (auto* relay = qobject_cast<COlvaneRelayView*>(view)) {
            relay->ChangeRateCombo()->setCurrentIndex(3);
            relay->RelayOrderCombo()->setCurrentIndex(2);
        }
        // The form on its own, at the size it asks for.
        const std::unique_ptr<COlvaneDoc> copy = MakeOlvaneDoc(v.kind);
        // UpdateDocument moves the typed values into the window's document, with a callback that
        // ignores the string it is handed; only then are the settings copied into a separate
        // document.
        view->UpdateDocument([](const QString&) {});
        copy->SetSettings(window->Document().Settings());
        // The standalone form is built from the copy so it is shown at its own size outside the
        // child frame; it is destroyed when the iteration ends.
        std::unique_ptr<COlvaneView> form(MakeOlvaneView(*copy));
        form->setWindowTitle(window->windowTitle());
        form->show();
        if (!Grab(form.get(), out.filePath(QString("cycle-test-view-%1%2.png").arg(v.name, suffix))))
            ++failures;
    }
    // The relay card's test of the active view, 40% of the way through 12 hours.
    for (const std::string& entry : poller->DeviceList())
        if (entry.rfind("Simulated relay card", 0) == 0 && poller->ActivePort() != entry)
            poller->SelectPort(entry);
    // Failing to reach the relay card ends the function with one more failure, skipping the
    // running test and the Stop message.
    if (!WaitFor([&] { return frame->Layout() == DEVICE_TYPE_RELAY && poller->Device().Identified(); }, 15000)) {
        std::fprintf(stderr, "the relay card did not come up\n");
        return failures + 1;
    }
    // Resetting the layout and going to the first tab makes the running test shot independent of
    // the layout left by earlier steps.
    frame->OnCommand(ID_BUTTON_WINDOW_RESET_LAYOUT);
    frame->Ribbon()->SetCurrentTab(0);
    CCycleTest* test = app.CycleTest();
    // The duration is 43'200'000 ms, 12 hours; the start time is moved back 17'280'000 ms, which
    // is 0.4 times 43'200'000, so the test shows 40% done. A true result from Start is treated as
    // failure to start.
    if (test->Start({CycleTestKind::Relay, 43'200'000, 30'000, RELAY_ORDER_ALL_AT_ONCE},
                    std::chrono::steady_clock::now() - std::chrono::milliseconds(17'280'000))) {
        std::fprintf(stderr, "the cycle test did not start\n");
        return failures + 1;
    }
    frame->UpdateCommands();
    // 2500 ms gives the status pane time to show the test's progress before the main window is
    // grabbed.
    Settle(2500);
    if (!Grab(frame, out.filePath(QString("main-window-cycle-test%1.png").arg(suffix))))
        ++failures;
    // Stop, and the message it ends with.
    frame->SetPrompt([&](QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons) {
        // The message box is built and grabbed inside the prompt hook, so the screenshot shows the
        // exact icon, text and buttons Stop asks for; the hook answers Ok.
        QMessageBox box(icon, frame->windowTitle(), text, buttons, frame);
        box.show();
        if (!Grab(&box, out.filePath(QString("cycle-test-end-message%1.png").arg(suffix))))
            ++failures;
        box.close();
        return QMessageBox::Ok;
    });
    frame->OnCommand(ID_BUTTON_STOP_DUTY_CYCLE_TEST);
    // The message may come later than the Stop command, so the code waits up to 5 s for its
    // screenshot file to exist.
    WaitFor([&] { return QFile::exists(out.filePath(QString("cycle-test-end-message%1.png").arg(suffix))); }, 5000);
    // The documents are left unsaved when the program closes.
    frame->SetPrompt([](QMessageBox::Icon, const QString&, QMessageBox::StandardButtons) { return QMessageBox::No; });
    return failures;
}

// "Hardware Test..." of the main board and of the sensor card, each in test mode 5; the main
// board is connected again afterwards.
int PeripheralShots(CQelOlvaneApp& app, const QDir& out, const QString& suffix)
{
    CHardwarePoller* poller = app.Poller();
    int failures = 0;
    struct Board {
        const char* entry;
        int32_t layout;
        const char* name;
    };
    const Board boards[] = {{"Simulated main board", DEVICE_TYPE_MAIN, "test-hardware-main"},
                            {"Simulated sensor card", DEVICE_TYPE_SENSOR, "test-hardware-sensor"},
                            {"Simulated main board", DEVICE_TYPE_MAIN, nullptr}};
    for (const Board& board : boards) {
        if (!SelectBoard(app, board.entry, board.layout)) {
            std::fprintf(stderr, "%s did not come up\n", board.entry);
            ++failures;
            // A board that does not come up is skipped with one failure; if it is the sensor card,
            // the main board is still reconnected by the third entry.
            continue;
        }
        if (!board.name)
            break;
        CTestModeSession session(poller->Device(), TEST_MODE_HARDWARE);
        // Enter only starts the change; TickUntilSettled runs the session until it settles and
        // reports whether test mode was really entered.
        session.Enter();
        if (TickUntilSettled(session, nullptr) == TestSessionEvent::Entered) {
            std::unique_ptr<QDialog> dialog;
            if (board.layout == DEVICE_TYPE_MAIN)
                dialog = std::make_unique<CDlgTestHardwareMain>(session, nullptr, app.MainFrame());
            else
                dialog = std::make_unique<CDlgTestHardwareSensor>(session, nullptr, app.MainFrame());
            dialog->show();
            if (!Grab(dialog.get(), out.filePath(QString("%1%2.png").arg(board.name, suffix))))
                ++failures;
        } else {
            ++failures;
        }
        // Leave runs whether or not the mode was entered, and the second TickUntilSettled waits
        // for the board to leave test mode before the next board is selected.
        session.Leave();
        TickUntilSettled(session, nullptr);
    }
    return failures;
}

// "LEL Current..." on the simulated sensor card, its lists filled by a few ticks.
int LelCurrentShot(CQelOlvaneApp& app, const QDir& out, const QString& suffix)
{
    if (!SelectBoard(app, "Simulated sensor card", DEVICE_TYPE_SENSOR)) {
        std::fprintf(stderr, "Simulated sensor card: the board did not come up\n");
        return 1;
    }
    // Without this pause the dialog could be built before the sensor card's settings are known,
    // and its lists would be empty.
    Settle(1500); // the hardware settings arrive after the identity
    CDlgTestLelCurrentControl dialog(app.Poller()->Device(), nullptr, app.MainFrame());
    dialog.show();
    // The single shot returns 0 on success and 1 on failure, matching the failure counts the other
    // helpers return.
    return Grab(&dialog, out.filePath(QString("lel-current-control%1.png").arg(suffix))) ? 0 : 1;
}

// The relay and MCU pin dialogs of each board kind, each in its test mode: the main board's
// system relays with every relay it has activated, a relay card with relays 1 and 3 activated.
// Ends on the main board again.
int OutputTestShots(CQelOlvaneApp& app, const QDir& out, const QString& suffix)
{
    CMainFrame* frame = app.MainFrame();
    CHardwarePoller* poller = app.Poller();
    int failures = 0;
    // Each test mode is entered for one dialog and left again after it, even when entering fails,
    // so the board is never left in a test mode.
    auto inMode = [&](uint32_t mode, const std::function<void(CTestModeSession&)>& shoot) {
        CTestModeSession session(poller->Device(), mode);
        session.Enter();
        if (TickUntilSettled(session, nullptr) == TestSessionEvent::Entered)
            shoot(session);
        else
            ++failures;
        session.Leave();
        TickUntilSettled(session, nullptr);
    };
    auto grab = [&](QWidget* dialog, const char* name) {
        if (!Grab(dialog, out.filePath(QString("%1%2.png").arg(name, suffix))))
            ++failures;
    };
    const struct {
        const char* prefix;
        int32_t layout;
        const char* relays;
        const char* pins;
    } boards[] = {{"Simulated main board", DEVICE_TYPE_MAIN, "set-relays-main", "mcu-pins-main"},
                  {"Simulated relay card", DEVICE_TYPE_RELAY, "set-relays-relay", "mcu-pins-relay"},
                  {"Simulated sensor card", DEVICE_TYPE_SENSOR, nullptr, "mcu-pins-sensor"}};
    for (const auto& board : boards) {
        if (!SelectBoard(app, board.prefix, board.layout)) {
            std::fprintf(stderr, "%s did not come up\n", board.prefix);
            ++failures;
            continue;
        }
        // The main board gets the system relays dialog, the relay card the set relays dialog, and
        // the sensor card neither, which is why its relays name is null.
        if (board.layout == DEVICE_TYPE_MAIN) {
            inMode(TEST_MODE_RELAYS, [&](CTestModeSession& session) {
                CDlgTestSystemRelays relays(session, nullptr, frame);
                relays.show();
                Settle(800);
                // Activate All is clicked only after the dialog has had 800 ms, and the shot waits
                // 1200 ms more so every relay shows as active.
                relays.ActivateAllButton()->click();
                Settle(1200);
                grab(&relays, board.relays);
                // All relays are switched off again before the dialog closes and the test mode is
                // left.
                relays.DeactivateAllButton()->click();
                Settle(600);
            });
        } else if (board.layout == DEVICE_TYPE_RELAY) {
            inMode(TEST_MODE_RELAYS, [&](CTestModeSession& session) {
                CDlgSetRelays relays(session, nullptr, frame);
                relays.show();
                for (int relay : {1, 3}) {
                    // Each relay's list gets focus and one Down key press, moving its choice one
                    // step down from where it starts; relays 1 and 3 are pressed.
                    relays.List(relay)->setFocus();
                    QTest::keyClick(relays.List(relay), Qt::Key_Down);
                }
                Settle(1200);
                grab(&relays, board.relays);
                relays.DeactivateAllButton()->click();
                Settle(600);
            });
        }
        // Every board, the sensor card included, gets the MCU pins dialog in its own test mode
        // after any relay shot.
        inMode(TEST_MODE_MCU_PINS, [&](CTestModeSession& session) {
            CDlgTestMcuPins pins(session, nullptr, frame);
            pins.show();
            Settle(800);
            grab(&pins, board.pins);
        });
    }
    // The main board is selected again at the end so the steps that follow start from it; not
    // reaching it counts as one failure.
    if (!SelectBoard(app, "Simulated main board", DEVICE_TYPE_MAIN))
        ++failures;
    return failures;
}

// The hardware test dialogs on the simulated main board, each in its test mode (the Ethernet
// test and the saving of the logs need none): the memory test ready to start, Modbus, the card
// slots, Ethernet with the echo's answer, the SD card after a read/write test, the flash drive,
// and the logs half saved.
int BoardTestShots(CQelOlvaneApp& app, const QDir& out, const QString& suffix)
{
    CMainFrame* frame = app.MainFrame();
    CHardwarePoller* poller = app.Poller();
    CDevice& device = poller->Device();
    // Not reaching the main board counts one failure, but the tests still run against whatever
    // board the poller holds.
    int failures = SelectBoard(app, "Simulated main board", DEVICE_TYPE_MAIN) ? 0 : 1;
    auto grab = [&](QWidget* dialog, const char* name) {
        if (!Grab(dialog, out.filePath(QString("%1%2.png").arg(name, suffix))))
            ++failures;
    };
    // Shows the dialog `make` builds in test mode `mode` once `ready` holds, then leaves the mode.
    auto inMode = [&](uint32_t mode, const char* name, auto make, auto ready) {
        CTestModeSession session(device, mode);
        session.Enter();
        if (TickUntilSettled(session, nullptr) == TestSessionEvent::Entered) {
            auto dialog = make(session);
            dialog->show();
            if (!WaitFor([&] { return ready(*dialog); }, 5000))
                ++failures;
            grab(dialog.get(), name);
            dialog->close();
        } else {
            // When test mode cannot be entered, the session's error message is printed if it has
            // one, otherwise "?".
            std::fprintf(stderr, "%s: %s\n", name, session.Error() ? session.Error()->Message().c_str() : "?");
            ++failures;
        }
        session.Leave();
        TickUntilSettled(session, nullptr);
    };
    inMode(TEST_MODE_MEMORY, "test-memory",
           [&](CTestModeSession& s) { return std::make_unique<CDlgTestMemory>(s, nullptr, frame); },
           [](CDlgTestMemory& d) { return d.findChild<QPushButton*>("start")->isEnabled(); });
    inMode(TEST_MODE_MODBUS, "test-modbus",
           [&](CTestModeSession& s) { return std::make_unique<CDlgTestModbus>(s, nullptr, frame); },
           [](CDlgTestModbus& d) { return d.findChild<QLineEdit*>("status")->text() == "Idle"; });
    inMode(TEST_MODE_CARD_SLOTS, "test-card-slots",
           [&](CTestModeSession& s) { return std::make_unique<CDlgTestCardSlots>(s, nullptr, frame); },
           [](CDlgTestCardSlots& d) { return !d.findChild<QLineEdit*>("cardSlotStatus")->text().isEmpty(); });
    // `started` lives outside the predicate because WaitFor calls it again and again; it makes the
    // read/write test start only once, the first time the card is open.
    bool started = false;
    inMode(TEST_MODE_SDCARD, "test-sdcard",
           [&](CTestModeSession& s) { return std::make_unique<CDlgTestSdcard>(s, nullptr, frame); },
           [&](CDlgTestSdcard& d) {
               // The predicate both drives the dialog and checks it: once the card is opened it
               // sets 200 iterations and clicks the test, then waits for "Test Passed".
               if (d.Opened() && !started) {
                   started = true;
                   d.findChild<QLineEdit*>("iterations")->setText("200");
                   d.findChild<QPushButton*>("testReadWrite")->click();
               }
               return d.findChild<QLineEdit*>("result")->text() == "Test Passed";
           });
    inMode(TEST_MODE_USB_DRIVE, "test-usb-flash-drive",
           [&](CTestModeSession& s) { return std::make_unique<CDlgTestUsbFlashDrive>(s, nullptr, frame); },
           [](CDlgTestUsbFlashDrive& d) { return d.Opened(); });
    {
        // The Ethernet dialog takes the device, not a test session, so no test mode is entered for
        // it.
        CDlgTestEthernet ethernet(device, frame);
        ethernet.show();
        WaitFor([&] { return ethernet.findChild<QLineEdit*>("ipAddress")->text() == "127.0.0.1"; }, 3000);
        ethernet.findChild<QPushButton*>("test")->click();
        WaitFor([&] { return !ethernet.findChild<QLineEdit*>("status")->text().isEmpty() && !ethernet.EchoPending(); },
                3000);
        grab(&ethernet, "test-ethernet");
    }
    {
        // Slowly enough to be seen writing its second file.
        app.Simulator()->Board(BoardKind::Main)->Edit([](CBoardModel& m) {
            // A 50 ms save block time slows the simulated board's saving so the dialog can be
            // caught while it writes its second file.
            m.SelfTests().SetSaveBlockTime(std::chrono::milliseconds(50));
        });
        CDlgSaveLogFilesToUsbFlashDrive save(device, frame);
        save.show();
        WaitFor([&] { return save.findChild<QLabel*>("status")->text() == "Writing file 2"; }, 8000);
        grab(&save, "save-logs-to-usb-flash-drive");
        // reject cancels the dialog while it is still saving, once the screenshot is taken.
        save.reject();
    }
    return failures;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // The usage check comes after QApplication is built; a missing output folder ends the program
    // with code 2.
    if (argc < 2) {
        std::fprintf(stderr, "usage: gui_screenshots OUTPUT_FOLDER [SUFFIX]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString suffix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QTemporaryDir home;
    // Both variables are set before the app object is built, so its data and settings go into the
    // temporary folder, which is removed when `home` goes out of scope.
    qputenv("OLVANE_DATA_DIR", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());

    CQelOlvaneApp::Options options;
    options.simulate = true;
    options.lockFolder = home.path();
    options.executablePath = QCoreApplication::applicationFilePath().toStdString();
    CQelOlvaneApp app(std::move(options));
    // A failed start returns 1 before any screenshot is taken.
    if (!app.InitInstance())
        return 1;
    CMainFrame* frame = app.MainFrame();
    // Intersecting with the screen's available area keeps the window on screen; on a 1280x1024
    // screen the 1600x1000 request becomes 1280x1000.
    frame->setGeometry(QRect(0, 0, 1600, 1000) & frame->screen()->availableGeometry());
    CHardwarePoller* poller = app.Poller();

    struct Shot {
        const char* name;
        std::string entryPrefix;
        int32_t layout;
        int tab;
    };
    // The tab index chooses which ribbon tab each board's shot shows; the sensor card uses
    // whatever index SetupTab returns.
    const Shot shots[] = {{"main-board", "Simulated main board", DEVICE_TYPE_MAIN, 0},
                          {"relay-card", "Simulated relay card", DEVICE_TYPE_RELAY, 3},
                          {"sensor-card", "Simulated sensor card", DEVICE_TYPE_SENSOR, frame->SetupTab()}};
    int failures = 0;
    // The first board is only selected once the poller has an active port, waiting at most 5 s.
    WaitFor([&] { return !poller->ActivePort().empty(); }, 5000);
    for (const Shot& shot : shots) {
        for (const std::string& entry : poller->DeviceList())
            if (entry.rfind(shot.entryPrefix, 0) == 0 && poller->ActivePort() != entry)
                poller->SelectPort(entry);
        // A board counts as up when the frame's layout matches, the device is identified and the
        // connection shows as communicating; on timeout the failure is counted but the window is
        // still grabbed.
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
            // As with the gas type, activated is emitted by hand because setCurrentIndex does not
            // send it.
            emit frame->SensorsCombo()->activated(1);
        }
        Settle(1200);
        if (!Grab(frame, QDir(out).filePath(QString("main-window-%1%2.png").arg(shot.name, suffix))))
            ++failures;
    }
    {
        // Device information is shown for the board the loop connected last, which is the sensor
        // card when it came up.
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
                // The tooltip is placed at the bottom centre of the Reboot button, and the grab
                // takes a 420 by 120 area starting 20 pixels left of and 10 pixels above that
                // point.
                const QPoint at = button->mapToGlobal(QPoint(button->width() / 2, button->height()));
                QToolTip::showText(at, reboot->toolTip(), button);
                Settle(600);
                const QPixmap shot = frame->screen()->grabWindow(0, at.x() - 20, at.y() - 10, 420, 120);
                if (!shot.save(QDir(out).filePath(QString("ribbon-tooltip%1.png").arg(suffix))))
                    ++failures;
                QToolTip::hideText();
            }
    }
    // The dark look, chosen while the program runs, on the View tab where its button is checked.
    frame->OnCommand(ID_VIEW_APPLOOK_DARK);
    frame->Ribbon()->SetCurrentTab(frame->Ribbon()->TabCount() - 1);
    Settle(300);
    if (!Grab(frame, QDir(out).filePath(QString("main-window-dark%1.png").arg(suffix))))
        ++failures;
    frame->OnCommand(ID_VIEW_APPLOOK_VS_2008);
    frame->Ribbon()->SetCurrentTab(0);
    // The Modbus view on the simulated main board's slave, one channel in alarm, and its settings.
    for (const std::string& entry : poller->DeviceList())
        if (entry.rfind("Simulated main board", 0) == 0 && poller->ActivePort() != entry)
            poller->SelectPort(entry);
    WaitFor([&] { return frame->Layout() == DEVICE_TYPE_MAIN && poller->Device().Identified(); }, 15000);
    app.Simulator()->Board(BoardKind::Main)->Edit([](CBoardModel& m) {
        // Channel 1's reading is set to half its sensor range, for example 50 on a range of 100,
        // so the Modbus view has one channel in alarm.
        m.SetChannelReading(1, m.LiveChannelSettings(1).s_sensorRange / 2);
    });
    {
        // The Modbus view and its serial settings share one context that holds the poller, the
        // data folder and the simulator.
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
    // The channel and calibration shots run while the main board is still connected from the
    // Modbus step.
    failures += ChannelShots(app, QDir(out), suffix);
    failures += CalibrationShots(frame, poller->Device(), QDir(out), suffix);
    failures += ConfigShots(app, QDir(out), suffix, home.path() + "/data/");
    // "Set LEDs" on the simulated main board, in its test mode.
    {
        CTestModeSession session(poller->Device(), TEST_MODE_LEDS);
        session.Enter();
        // The LEDs dialog is shown only once test mode is entered; the mode is left whatever the
        // outcome.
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
    failures += PeripheralShots(app, QDir(out), suffix);
    failures += LelCurrentShot(app, QDir(out), suffix);
    failures += OutputTestShots(app, QDir(out), suffix);
    // The touch-screen wizard's three pages in test mode 7, each point page with the screen pressed.
    if (!SelectBoard(app, "Simulated main board", DEVICE_TYPE_MAIN)) {
        ++failures;
    } else {
        CSimulatedBoard* board = app.Simulator()->Board(BoardKind::Main);
        CTestModeSession session(poller->Device(), TEST_MODE_LCD);
        session.Enter();
        if (TickUntilSettled(session, nullptr) == TestSessionEvent::Entered) {
            CWizardCalibrateTouchscreen wizard(session, nullptr, frame);
            wizard.show();
            // Each point page gets its own press, set on the simulated board's model before the
            // grab.
            const CBoardModel::TouchPress presses[] = {{200, 180}, {3900, 3800}};
            const char* const names[] = {"touch-wizard-first-point", "touch-wizard-second-point"};
            for (int page = 0; page < 2; ++page) {
                board->Edit([&](CBoardModel& m) { m.SetTouch(presses[page]); });
                // Waiting for the page's adcX field to fill makes sure the wizard has read the
                // press before it is grabbed.
                WaitFor([&] { return !wizard.Field(page, "adcX")->text().isEmpty(); }, 3000);
                if (!Grab(&wizard, QDir(out).filePath(QString("%1%2.png").arg(names[page], suffix))))
                    ++failures;
                // The press is released before moving on, so the next page starts with the screen
                // untouched.
                board->Edit([](CBoardModel& m) { m.SetTouch(std::nullopt); });
                wizard.next();
            }
            // After the two point pages the wizard is on its finish page, which is grabbed and
            // then cancelled with reject.
            if (!Grab(&wizard, QDir(out).filePath(QString("touch-wizard-finish%1.png").arg(suffix))))
                ++failures;
            wizard.reject();
        } else {
            ++failures;
        }
        session.Leave();
        TickUntilSettled(session, nullptr);
    }
    // The about box is opened as the program opens it, with the app's version, and closed after
    // its shot.
    CSplashWindow* about = CSplashWindow::ShowSplash(frame, app.Version());
    Settle(300);
    if (!Grab(about, QDir(out).filePath(QString("about-box%1.png").arg(suffix))))
        ++failures;
    about->close();
    failures += BoardTestShots(app, QDir(out), suffix);
    // The cycle test shots run near the end, and they leave the prompt hook answering No for the
    // frame's close below.
    failures += CycleTestShots(app, QDir(out), suffix);
    // The firmware shots come last, switching to the simulated DFU boot loader once all other
    // shots are taken.
    failures += FirmwareShots(app, QDir(out), suffix);
    frame->close();
    // Any number of failed shots gives exit code 1, none gives 0.
    return failures == 0 ? 0 : 1;
}
