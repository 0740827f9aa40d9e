// The firmware side of the desktop program against the boot-loader models: the progress
// dialog following the main board's DFU process and a card's serial boot loader, the firmware
// commands of the frame enabled by connection mode and run end to end, the device map, and
// the serial number written and read back.
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "app/MainFrame.h"
#include "app/OutputList.h"
#include "app/OutputWnd.h"
#include "firmware/DfuProcess.h"
#include "firmware/FirmwareNotice.h"
#include "firmware/gui/DlgBackgroundStatus.h"
#include "firmware/gui/DlgDfuMapping.h"
#include "firmware/gui/DlgSetSerialNumber.h"
#include "firmware/gui/FirmwareCommands.h"
#include "firmware/SerialBootProcess.h"
#include "links/HardwarePoller.h"
#include "panes/gui/PaneDock.h"
#include "sim/bootloader/SimulatedBootLoader.h"
#include "sim/dfu/SimDfuDevice.h"
#include "test/firmware/DfuTestFiles.h"
#include "test/support/GuiTestSupport.h"
#include "widgets/CommandId.h"
#include "widgets/CommandTable.h"

using namespace std::chrono_literals;
using namespace dfutest;

namespace {

constexpr DfuTiming kFastDfu{.tick = 2ms, .eraseTickSleep = 1ms, .eraseSleepTicks = 2, .verifyEndSleep = 1ms};

// What the progress dialog showed while one operation ran, and the message it ended with.
struct Shown {
    QString caption;
    int maximum = 0;
    bool cancelOffered = false;
    QStringList texts;
    int finalPosition = 0;
    QString endMessage;
    bool hiddenAtEnd = false;
};

// Feeds the dialog every notification of one operation, as the main frame does.
template <typename Feed>
Shown Follow(CNotificationQueue& queue, CDlgBackgroundStatus& dialog, Feed feed,
             const std::function<void(const Notification&)>& onNote = {})
{
    Shown shown;
    while (auto n = queue.Take(10s)) {
        const std::optional<QString> end = feed(*n);
        if (shown.caption.isEmpty() && dialog.isVisible()) {
            shown.caption = dialog.windowTitle();
            shown.maximum = dialog.Maximum();
            shown.cancelOffered = dialog.CancelOffered();
        }
        if (dialog.isVisible() && (shown.texts.isEmpty() || shown.texts.back() != dialog.StatusText()))
            shown.texts.append(dialog.StatusText());
        if (end) {
            shown.finalPosition = dialog.Position();
            shown.endMessage = *end;
            shown.hiddenAtEnd = !dialog.isVisible();
            return shown;
        }
        if (onNote)
            onNote(*n);
    }
    return shown;
}

struct ScriptedMessages {
    QStringList shown;
    QString file;
    std::function<int(CDlgSetSerialNumber&)> serialDialog;

    CFirmwareCommands::Prompts Prompts()
    {
        return {.openFile = [this] { return file; },
                .showMessage = [this](const QString& text) { shown.append(text); },
                .runSerialNumber = [this](CDlgSetSerialNumber& dialog) {
                    return serialDialog ? serialDialog(dialog) : int(QDialog::Rejected);
                }};
    }
};

// The enabled state of the firmware commands, in a fixed order.
QList<bool> FirmwareCommandsEnabled(CMainFrame& frame)
{
    frame.UpdateCommands();
    QList<bool> out;
    for (int id : {ID_BUTTON_FIRMWARE_DOWNLOAD, ID_BUTTON_FIRMWARE_ERASE, ID_BUTTON_FIRMWARE_READ,
                   ID_BUTTON_DFU_DEVICE_MAP, ID_BUTTON_SET_SERIAL_NUMBER, ID_BUTTON_BOOTLOADER_START,
                   ID_BUTTON_FIRMWARE_START})
        out.append(frame.Commands()->Action(id)->isEnabled());
    return out;
}

std::string EntryStartingWith(CHardwarePoller& poller, const std::string& prefix)
{
    for (const std::string& entry : poller.DeviceList())
        if (entry.rfind(prefix, 0) == 0)
            return entry;
    return {};
}

// How many lines of the frame's log pane say that a boot loader, not a board, is in contact.
int BootLoaderLines(CMainFrame& frame)
{
    const QListWidget& log = *frame.LogPane()->List();
    int lines = 0;
    for (int row = 0; row < log.count(); ++row)
        lines += log.item(row)->text().contains("Communication started with bootloader") ? 1 : 0;
    return lines;
}

QStringList TableRow(QTableWidget* table, int row)
{
    QStringList cells;
    for (int column = 0; column < table->columnCount(); ++column)
        cells.append(table->item(row, column) ? table->item(row, column)->text() : QString());
    return cells;
}

// Runs `inspect` on the first modal dialog of type T that opens, then closes it.
template <typename T>
void WhenModalOpens(const std::function<void(T&)>& inspect)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, inspect] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            inspect(*dialog);
            dialog->reject();
        }
    });
    poll->start(20);
}

} // namespace

class FirmwareDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { QSettings("QEL", "QelOlvane").clear(); }

    void ProgressDialogFollowsTheMainBoardsOperations()
    {
        ScratchDir dir;
        CNotificationQueue queue;
        CSimDfuDevice device(SimDfuTiming{.massEraseMs = 30});
        CDfuProcess process(queue, device, kFastDfu);
        process.SetTarget("DFU", CSimDfuDevice::kPath);
        process.Start();
        QVERIFY(WaitFor([&] { return process.State() == LINK_COMMUNICATING; }));
        CDlgBackgroundStatus dialog;
        const auto feed = [&](const Notification& n) { return dialog.OnNotice(ReadDfuNotify(n)); };
        const auto image = Bytes(20000, 7);
        const std::string board = dir.Write("board.dfu", File({{.elements = {{0x08000000, image}}}}));

        // 20000 bytes in blocks of 2048: two sectors erased, ten blocks written and verified.
        QVERIFY(!process.StartUpgrade(board));
        Shown upgrade = Follow(queue, dialog, feed);
        QCOMPARE(upgrade.caption, QString("Upgrading board"));
        QCOMPARE(upgrade.maximum, 23);
        QVERIFY(upgrade.cancelOffered);
        QCOMPARE(upgrade.texts.mid(0, 4), QStringList({"Upgrading Firmware", "Erasing Firmware 08000000H",
                                                       "Erasing Firmware 08004000H", "Upgrading Firmware 08000000H"}));
        QCOMPARE(upgrade.texts.back(), QString("Verifying Firmware 08004800H"));
        QCOMPARE(upgrade.texts.size(), 23);
        QCOMPARE(upgrade.finalPosition, 22);
        QCOMPARE(upgrade.endMessage, QString("Upgrade finished"));
        QVERIFY(upgrade.hiddenAtEnd);

        // A file that differs in its third block fails the verify at that block's address.
        auto changed = image;
        changed[0x1000 + 5] ^= 0xFF;
        QVERIFY(!process.StartVerify(dir.Write("other.dfu", File({{.elements = {{0x08000000, changed}}}}))));
        Shown verify = Follow(queue, dialog, feed);
        QCOMPARE(verify.caption, QString("Verifing other"));
        QCOMPARE(verify.maximum, 11);
        QCOMPARE(verify.endMessage, QString("Verify failed: 08001000H"));

        // Cancel ends the upgrade at its next step; the dialog hides at once.
        QObject::connect(&dialog, &CDlgBackgroundStatus::CancelPressed, [&] { process.Cancel(); });
        QVERIFY(!process.StartUpgrade(board));
        Shown canceled = Follow(queue, dialog, feed, [&](const Notification& n) {
            if (n.wParam == DFU_NOTIFY_WRITING_BLOCK && dialog.isVisible()) {
                dialog.findChild<QPushButton*>("cancel")->click();
                QVERIFY(!dialog.isVisible());
            }
        });
        QCOMPARE(canceled.endMessage, QString("Upgrade canceled"));

        // The whole-flash erase offers no Cancel.
        QVERIFY(!process.StartErase());
        Shown erase = Follow(queue, dialog, feed);
        QCOMPARE(erase.caption, QString("Erasing"));
        QCOMPARE(erase.maximum, 61);
        QVERIFY(!erase.cancelOffered);
        QCOMPARE(erase.texts.mid(0, 2), QStringList({"Erasing", "Erasing MCU"}));
        QCOMPARE(erase.endMessage, QString("Erase finished"));
        process.Stop();
    }

    void ProgressDialogFollowsACardsOperations()
    {
        ScratchDir dir;
        std::string error;
        auto loader = CSimulatedBootLoader::Start({.model = {.productId = 0x444}}, error);
        QVERIFY2(loader, error.c_str());
        CNotificationQueue queue;
        CSerialBootProcess process(&queue);
        process.SetTarget("USB Serial Port (" + loader->DevicePath() + ")", loader->DevicePath());
        process.Start();
        QVERIFY(WaitFor([&] { return process.Identified(); }));
        CDlgBackgroundStatus dialog;
        const auto feed = [&](const Notification& n) { return dialog.OnNotice(ReadSerialBootNotify(n)); };

        const auto relay = Bytes(600, 3);
        const std::string file = dir.Write("relay.dfu", File({{.name = "FirmwareSensor", .elements = {{0x08000000, Bytes(300, 9)}}},
                                                              {.name = "FirmwareRelay", .elements = {{0x08000000, relay}}}}));
        std::string refusal = Refusal(process.StartUpgrade(file));
        QVERIFY2(refusal.empty(), refusal.c_str());
        Shown upgrade = Follow(queue, dialog, feed);
        QCOMPARE(upgrade.caption, QString("Upgrading relay"));
        QCOMPARE(upgrade.maximum, 7); // 3 blocks written and 3 verified
        QVERIFY(upgrade.cancelOffered);
        QCOMPARE(upgrade.texts, QStringList({"Upgrading Firmware", "Erasing Firmware 08000000H",
                                             "Upgrading Firmware 08000000H", "Upgrading Firmware 08000100H",
                                             "Upgrading Firmware 08000200H", "Verifying Firmware 08000000H",
                                             "Verifying Firmware 08000100H", "Verifying Firmware 08000200H"}));
        QCOMPARE(upgrade.endMessage, QString("Verify finished"));
        std::vector<uint8_t> flash;
        loader->Edit([&](CBootLoaderModel& m) { flash.assign(m.Flash().begin(), m.Flash().begin() + 600); });
        QVERIFY(flash == relay);

        // A verify difference names the byte.
        loader->Edit([](CBootLoaderModel& m) { m.LoadFlash(0x08000105, std::vector<uint8_t>{0x12}); });
        refusal = Refusal(process.StartVerify(file));
        QVERIFY2(refusal.empty(), refusal.c_str());
        Shown verify = Follow(queue, dialog, feed);
        QCOMPARE(verify.caption, QString("Verifing relay"));
        char expected[80];
        std::snprintf(expected, sizeof expected, "Verify failed: Address 0x08000105 has 0x12 instead of 0x%02X.", relay[0x105]);
        QCOMPARE(verify.endMessage, QString(expected));

        refusal = Refusal(process.StartErase());
        QVERIFY2(refusal.empty(), refusal.c_str());
        Shown erase = Follow(queue, dialog, feed);
        QCOMPARE(erase.caption, QString("Erasing"));
        QVERIFY(!erase.cancelOffered);
        QCOMPARE(erase.texts, QStringList({"Erasing", "Erasing MCU"}));
        QCOMPARE(erase.endMessage, QString("Erase finished"));
        process.Stop();
    }

    void SerialNumberDialogBuildsTheRecord()
    {
        QStringList messages;
        const DlgPrompts prompts{.showMessage = [&](const QString& text) { messages.append(text); }, .saveFileName = {}};
        PCB_SERIAL_NUMBER blank;
        std::memset(&blank, 0xFF, sizeof blank);
        {
            CDlgSetSerialNumber dialog(true, blank, nullptr);
            dialog.SetPrompts(prompts);
            QCOMPARE(dialog.SerialEdit()->text(), QString());
            QCOMPARE(dialog.DateEdit()->date(), QDate::currentDate());
            // An empty serial number keeps the dialog open.
            dialog.accept();
            QCOMPARE(messages, QStringList({"Please enter a serial number of up to 16 characters."}));
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            dialog.SerialEdit()->setText("AB");
            dialog.DateEdit()->setDate(QDate(2021, 3, 5));
            dialog.accept();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            const PCB_SERIAL_NUMBER record = dialog.Record();
            QCOMPARE(uint32_t{record.m_manufactureDate}, 0x07E50305u);
            const uint8_t serial[16] = {'A', 'B'};
            QVERIFY(std::memcmp(record.m_serialNumber, serial, 16) == 0);
            // No more than 16 characters are taken.
            dialog.SerialEdit()->setText("0123456789ABCDEFGH");
            QCOMPARE(dialog.SerialEdit()->text(), QString("0123456789ABCDEF"));
        }
        {
            // A board with a serial number shows it and never takes another.
            PCB_SERIAL_NUMBER existing{};
            existing.m_manufactureDate = 0x07E70C1F;
            std::memcpy(existing.m_serialNumber, "OLV-0042", 8);
            messages.clear();
            CDlgSetSerialNumber dialog(false, existing, nullptr);
            dialog.SetPrompts(prompts);
            QCOMPARE(dialog.SerialEdit()->text(), QString("OLV-0042"));
            QCOMPARE(dialog.DateEdit()->date(), QDate(2023, 12, 31));
            dialog.SerialEdit()->setText("NEW");
            dialog.accept();
            QCOMPARE(messages, QStringList({"Serial number already exists!\n\nClick \"Erase Firmware...\" to delete "
                                            "current serial number."}));
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        }
    }

    void SectorSizesAreShownInTheirUnit()
    {
        const std::pair<uint32_t, const char*> rows[] = {{1024, "1024 bytes"}, {1025, "1 KB"},        {131072, "128 KB"},
                                                         {1048576, "1024 KB"}, {1048577, "1 MB"}, {16, "16 bytes"}};
        for (const auto& [size, text] : rows)
            QCOMPARE(SectorSizeText(size), QString(text));
    }

    // A card's serial boot loader tells its card by its product id: the frame logs that a boot
    // loader is in contact and shows the layout of that card's kind, whichever layout was shown.
    void CardBootLoadersShowTheirCardsLayout()
    {
        TestFolders folders;
        CQelOlvaneApp app(folders.Options(true));
        QVERIFY(app.InitInstance());
        CMainFrame& frame = *app.MainFrame();
        CHardwarePoller& poller = *app.Poller();
        QVERIFY(WaitFor([&] { return poller.Device().Identified() && frame.Layout() == DEVICE_TYPE_MAIN; }));
        struct Row {
            const char* entry;
            int32_t layout;
        };
        const Row rows[] = {{"Boot loader of the simulated relay card", DEVICE_TYPE_RELAY},
                            {"Boot loader of the simulated sensor card", DEVICE_TYPE_SENSOR},
                            {"Boot loader of the simulated relay card", DEVICE_TYPE_RELAY}};
        poller.SetBootLoaderWanted(true);
        for (const Row& row : rows) {
            const std::string entry = EntryStartingWith(poller, row.entry);
            QVERIFY2(!entry.empty(), row.entry);
            const int before = BootLoaderLines(frame);
            poller.SelectPort(entry);
            QVERIFY2(WaitFor([&] { return frame.Layout() == row.layout; }), row.entry);
            QCOMPARE(poller.Mode(), int32_t{MODE_SERIAL_BOOTLOADER});
            QVERIFY(frame.Firmware()->SerialBoot()->Identified());
            // The log pane takes its lines from the event loop.
            QVERIFY(WaitFor([&] { return BootLoaderLines(frame) == before + 1; }));
            QVERIFY(frame.Panes(row.layout)[0]->isVisible());
            QVERIFY(!frame.Panes(DEVICE_TYPE_MAIN)[0]->isVisible());
        }
        QVERIFY(frame.close());
    }

    void FirmwareCommandsRunInTheBootLoaderModes()
    {
        TestFolders folders;
        CQelOlvaneApp app(folders.Options(true));
        QVERIFY(app.InitInstance());
        CMainFrame& frame = *app.MainFrame();
        CHardwarePoller& poller = *app.Poller();
        CSimulatedController& sim = *app.Simulator();
        QVERIFY(EntryStartingWith(poller, "Boot loader of the simulated main board").empty());
        ScriptedMessages user;
        frame.Firmware()->SetPrompts(user.Prompts());
        ScratchDir dir;

        // The main board's firmware: only the boot loader can be started.
        QVERIFY(WaitFor([&] { return poller.Device().Identified() && poller.Mode() == MODE_HID_DEVICE; }));
        QCOMPARE(FirmwareCommandsEnabled(frame), QList<bool>({false, false, false, false, false, true, false}));

        // The main board's DFU boot loader, with a memory of odd sector sizes besides the flash.
        sim.DfuDevice().AddMemory("@Test Memory /0x60000000/01*1025 g,01*1024Kg,01*1025Ka");
        QStringList frameMessages;
        frame.SetPrompt([&](QMessageBox::Icon, const QString& text, QMessageBox::StandardButtons) {
            frameMessages.append(text);
            return QMessageBox::Ok;
        });
        // The simulated board restarted with BOOT0 held offers its boot loader.
        frame.OnCommand(ID_BUTTON_BOOTLOADER_START);
        QCOMPARE(frameMessages, QStringList({"Power down Olvane. Press and hold BOOT0 button while powering up Olvane."}));
        QVERIFY(WaitFor([&] { return !EntryStartingWith(poller, "Boot loader of the simulated main board").empty(); }));
        // The main board's own identity is taken in before its boot loader is chosen.
        QCoreApplication::processEvents();
        QCOMPARE(BootLoaderLines(frame), 0);
        poller.SelectPort("Boot loader of the simulated main board");
        QVERIFY(WaitFor([&] { return frame.ConnectionImage() == CONNECTION_BOOTLOADER_COMMUNICATING; }));
        QCOMPARE(poller.Mode(), int32_t{MODE_DFU});
        QVERIFY(WaitFor([&] { return BootLoaderLines(frame) == 1; }));
        QCOMPARE(frame.Layout(), int32_t{DEVICE_TYPE_MAIN});
        QCOMPARE(FirmwareCommandsEnabled(frame), QList<bool>({true, true, true, true, true, false, true}));

        // "Device Map...": the simulator's memories and the sectors of the selected one.
        QStringList memories, flashRows, testRows;
        WhenModalOpens<CDlgDfuMapping>([&](CDlgDfuMapping& map) {
            for (int row = 0; row < map.Memories()->rowCount(); ++row)
                memories.append(TableRow(map.Memories(), row).join('|'));
            for (int row : {0, 4, 11})
                flashRows.append(TableRow(map.Sectors(), row).join('|'));
            map.Memories()->selectRow(4);
            for (int row = 0; row < map.Sectors()->rowCount(); ++row)
                testRows.append(TableRow(map.Sectors(), row).join('|'));
            map.Memories()->clearSelection();
            if (map.Sectors()->rowCount() != 0)
                testRows.append("not emptied");
        });
        frame.OnCommand(ID_BUTTON_DFU_DEVICE_MAP);
        QCOMPARE(memories, QStringList({"0|Internal Flash|12", "1|Option Bytes|1", "2|OTP Memory|2",
                                        "3|Device Feature|1", "4|Test Memory|3"}));
        QCOMPARE(flashRows, QStringList({"0|0x08000000|0x08003FFF|16 KB|X|X|X", "4|0x08010000|0x0801FFFF|64 KB|X|X|X",
                                         "11|0x080E0000|0x080FFFFF|128 KB|X|X|X"}));
        QCOMPARE(testRows, QStringList({"0|0x60000000|0x60000400|1 KB|X|X|X", "1|0x60000401|0x60100400|1024 KB|X|X|X",
                                        "2|0x60100401|0x60200800|1 MB|X||"}));

        // "Upgrade Firmware...": file dialog, progress dialog, end message.
        const auto image = Bytes(5000, 11);
        user.file = QString::fromStdString(dir.Write("main.dfu", File({{.elements = {{0x08000000, image}}}})));
        frame.OnCommand(ID_BUTTON_FIRMWARE_DOWNLOAD);
        // The process waits half a second after the last block, so the dialog is seen.
        QVERIFY(WaitFor([&] { return frame.Firmware()->ProgressDialog()->isVisible(); }));
        QCOMPARE(frame.Firmware()->ProgressDialog()->windowTitle(), QString("Upgrading main"));
        QVERIFY(WaitFor([&] { return !user.shown.isEmpty(); }));
        QCOMPARE(user.shown, QStringList({"Upgrade finished"}));
        QVERIFY(!frame.Firmware()->ProgressDialog()->isVisible());
        QVERIFY(sim.DfuDevice().ReadFlash(0x08000000, image.size()) == image);

        // "Serial Number...": a blank board takes "AB" made on 5 March 2021, read back as written.
        user.shown.clear();
        user.serialDialog = [](CDlgSetSerialNumber& dialog) {
            dialog.SerialEdit()->setText("AB");
            dialog.DateEdit()->setDate(QDate(2021, 3, 5));
            dialog.accept();
            return dialog.result();
        };
        // A write the board refuses is reported as failed, never as done.
        sim.DfuDevice().SetWriteProtected(0x080E0000, true);
        frame.OnCommand(ID_BUTTON_SET_SERIAL_NUMBER);
        QVERIFY(WaitFor([&] { return !user.shown.isEmpty(); }));
        QCOMPARE(user.shown.size(), 1);
        QVERIFY2(user.shown.front().startsWith("Write PCB serial number failed: "), qPrintable(user.shown.front()));
        QVERIFY(sim.DfuDevice().ReadFlash(0x080E0000, 20) == std::vector<uint8_t>(20, 0xFF));
        sim.DfuDevice().SetWriteProtected(0x080E0000, false);

        user.shown.clear();
        frame.OnCommand(ID_BUTTON_SET_SERIAL_NUMBER);
        QVERIFY(WaitFor([&] { return !user.shown.isEmpty(); }));
        QCOMPARE(user.shown, QStringList({"Write PCB serial number finished"}));
        const std::vector<uint8_t> record = {0x05, 0x03, 0xE5, 0x07, 'A', 'B', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        QVERIFY(sim.DfuDevice().ReadFlash(0x080E0000, 20) == record);

        // A second time the dialog shows the board's number and writes nothing.
        user.shown.clear();
        QString shownSerial;
        user.serialDialog = [&](CDlgSetSerialNumber& dialog) {
            shownSerial = dialog.SerialEdit()->text() + " " + dialog.DateEdit()->date().toString(Qt::ISODate);
            dialog.SerialEdit()->setText("CD");
            dialog.accept();
            return dialog.result();
        };
        const auto writes = sim.DfuDevice().Writes().size();
        frame.OnCommand(ID_BUTTON_SET_SERIAL_NUMBER);
        QVERIFY(WaitFor([&] { return !user.shown.isEmpty(); }));
        QCOMPARE(shownSerial, QString("AB 2021-03-05"));
        QCOMPARE(user.shown.size(), 1);
        QVERIFY(user.shown.front().startsWith("Serial number already exists!"));
        QTest::qWait(200);
        QCOMPARE(sim.DfuDevice().Writes().size(), writes);

        // A board that keeps the read waiting: the command returns at once and the window stays
        // live; three seconds later the user is told, and the read's late end changes nothing.
        user.shown.clear();
        user.serialDialog = [&](CDlgSetSerialNumber&) {
            user.shown.append("the dialog opened");
            return int(QDialog::Rejected);
        };
        sim.DfuDevice().SetStuckBusy(true);
        QElapsedTimer waited;
        waited.start();
        frame.OnCommand(ID_BUTTON_SET_SERIAL_NUMBER);
        QVERIFY(waited.elapsed() < 1000);
        QVERIFY(user.shown.isEmpty());
        QVERIFY(WaitFor([&] { return !user.shown.isEmpty(); }, 10000));
        QVERIFY(waited.elapsed() >= CFirmwareCommands::kSerialReadWaitMs * 9 / 10); // a coarse timer
        QCOMPARE(user.shown, QStringList({"Read PCB serial number failed: Time-out waiting for the device."}));
        sim.DfuDevice().SetStuckBusy(false);
        QVERIFY(WaitFor([&] { return !frame.Firmware()->Dfu()->Busy(); }, 30000));
        QTest::qWait(100);
        QCOMPARE(user.shown.size(), 1);

        // A relay card's boot loader: the poller serves its port with the serial boot loader. An
        // upgrade still running on the DFU boot loader ends failed, and the user is told.
        user.shown.clear();
        user.file = QString::fromStdString(dir.Write("long.dfu", File({{.elements = {{0x08000000, Bytes(40000, 2)}}}})));
        frame.OnCommand(ID_BUTTON_FIRMWARE_DOWNLOAD);
        QVERIFY(WaitFor([&] { return frame.Firmware()->ProgressDialog()->isVisible(); }));
        const std::string card = EntryStartingWith(poller, "Boot loader of the simulated relay card");
        QVERIFY(!card.empty());
        poller.SetBootLoaderWanted(true);
        poller.SelectPort(card);
        QVERIFY(WaitFor([&] { return !user.shown.isEmpty(); }));
        QCOMPARE(user.shown, QStringList({"Upgrade failed: DFU connection closed."}));
        QVERIFY(!frame.Firmware()->ProgressDialog()->isVisible());
        QVERIFY(WaitFor([&] { return poller.Mode() == MODE_SERIAL_BOOTLOADER && frame.Firmware()->SerialBoot()->Identified(); }));
        QCOMPARE(FirmwareCommandsEnabled(frame), QList<bool>({true, true, true, false, false, false, true}));

        user.shown.clear();
        const auto relay = Bytes(700, 5);
        user.file = QString::fromStdString(dir.Write("relay.dfu", File({{.name = "FirmwareRelay", .elements = {{0x08000000, relay}}}})));
        frame.OnCommand(ID_BUTTON_FIRMWARE_DOWNLOAD);
        QVERIFY(WaitFor([&] { return !user.shown.isEmpty(); }));
        QCOMPARE(user.shown, QStringList({"Verify finished"}));
        std::vector<uint8_t> flash;
        sim.CardBootLoader(BoardKind::Relay)->Edit(
            [&](CBootLoaderModel& m) { flash.assign(m.Flash().begin(), m.Flash().begin() + relay.size()); });
        QVERIFY(flash == relay);

        // A file with nothing for this card is refused with the process's own text.
        user.shown.clear();
        user.file = QString::fromStdString(dir.Write("sensor.dfu", File({{.name = "FirmwareSensor", .elements = {{0x08000000, relay}}}})));
        frame.OnCommand(ID_BUTTON_FIRMWARE_READ);
        QCOMPARE(user.shown.size(), 1);
        QVERIFY(!frame.Firmware()->ProgressDialog()->isVisible());
        QVERIFY(frame.close());
    }
};

OLVANE_GUI_TEST_MAIN(FirmwareDialogsTest)
#include "FirmwareDialogsTest.moc"
