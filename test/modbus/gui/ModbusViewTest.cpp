// The Modbus view and its settings dialog on the simulated controller: the rows and texts its
// slave serves from the simulated main board, alarm cells in red, "Clear Alarm" on the wire,
// switching links through "Setup" (the old link closed first), a silent peer that leaves the
// window responsive, the open messages, and the settings dialog's lists, texts, keys and its
// bounded wait for a board that never answers.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>

#include "app/MainFrame.h"
#include "app/ModbusViewWiring.h"
#include "base/IniFile.h"
#include "links/HardwarePoller.h"
#include "modbus/gui/DlgModbusSerialSetting.h"
#include "modbus/gui/DlgModbusView.h"
#include "modbus/ModbusFrame.h"
#include "sim/modbus/MainBoardModbusSource.h"
#include "sim/modbus/ModbusSlave.h"
#include "test/support/GuiTestSupport.h"
#include "widgets/CommandId.h"
#include "widgets/CommandTable.h"

namespace {

QTableWidget* List(QWidget* dialog, const char* name) { return dialog->findChild<QTableWidget*>(QString::fromLatin1(name)); }

QString Cell(QWidget* dialog, int row, int column) { return List(dialog, "channelStatus")->item(row, column)->text(); }

QColor CellColour(QWidget* dialog, int row, int column)
{
    return List(dialog, "channelStatus")->item(row, column)->data(Qt::ForegroundRole).value<QBrush>().color();
}

QString Status(QWidget* dialog) { return dialog->findChild<QLineEdit*>("commStatus")->text(); }

QPushButton* Button(QWidget* dialog, const QString& text)
{
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Requests from the master that a slave received.
int CountRequests(const CModbusSlave& slave, const std::vector<uint8_t>& prefix)
{
    int n = 0;
    for (const MODBUS_SIM_FRAME& f : slave.Frames())
        n += f.m_fromMaster && f.m_bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), f.m_bytes.begin());
    return n;
}

int CountRequests(const CModbusSlave& slave)
{
    int n = 0;
    for (const MODBUS_SIM_FRAME& f : slave.Frames())
        n += f.m_fromMaster;
    return n;
}

} // namespace

class ModbusViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFolders> m_folders;
    std::unique_ptr<CQelOlvaneApp> m_app;
    QStringList m_messages;

    CDevice& Device() { return m_app->Poller()->Device(); }
    CSimulatedBoard& Board() { return *m_app->Simulator()->Board(BoardKind::Main); }
    CSimulatedController& Simulator() { return *m_app->Simulator(); }

    MODBUS_VIEW_CONTEXT Context()
    {
        return MakeModbusViewContext(m_app->Poller(), m_folders->DataFolder() + "/", m_app->Simulator());
    }

    std::unique_ptr<CDlgModbusView> OpenView(MODBUS_VIEW_CONTEXT context)
    {
        auto view = std::make_unique<CDlgModbusView>(std::move(context));
        view->SetMessageHandler([this](const QString& m) { m_messages.append(m); });
        view->show();
        return view;
    }

    void WriteSettings(int kind, const std::string& port)
    {
        QVERIFY(!WriteModbusViewSettings(m_folders->SettingsPath().toStdString(), {kind, port}));
    }

    // The gas name the board holds for a channel.
    QString GasName(int channel)
    {
        QString name;
        Board().Inspect([&](const CBoardModel& m) {
            const CHANNEL_SETTINGS s = m.LiveChannelSettings(channel);
            name = QString::fromLatin1(s.s_sensorGasName, static_cast<qsizetype>(strnlen(s.s_sensorGasName, 20)));
        });
        return name;
    }

private slots:
    void initTestCase()
    {
        m_folders = std::make_unique<TestFolders>();
        m_app = std::make_unique<CQelOlvaneApp>(m_folders->Options(true));
        QVERIFY(m_app->InitInstance());
        QVERIFY(WaitFor([&] { return Device().Identified() && Device().DeviceType() == DEVICE_TYPE_MAIN; }));
        // The view takes the slave address from the board's configuration: wait until it is read.
        QVERIFY(WaitFor([&] { return Device().Read(&DeviceImage::mainConfiguration).m_slaveModBusID == 1; }));
        QVERIFY(Simulator().ModbusRtuSlave() && Simulator().ModbusTcpSlave());
    }

    void cleanupTestCase()
    {
        m_app->MainFrame()->close();
        m_app.reset();
    }

    void init()
    {
        m_messages.clear();
        WriteSettings(MODBUS_LINK_RS485, "");
        Board().Edit([](CBoardModel& m) {
            for (int c = 0; c < m.ChannelCount(); ++c)
                m.SetChannelReading(c, std::nullopt);
        });
    }

    void RibbonCommandOpensTheView()
    {
        QAction* action = m_app->MainFrame()->Commands()->Action(ID_VIEW_MODBUS_OUTPUT);
        m_app->MainFrame()->UpdateCommands();
        QVERIFY(action->isEnabled());
        QString title;
        QString firstLabel;
        QString gas;
        WhenOpen<CDlgModbusView>([&](CDlgModbusView& view) {
            title = view.windowTitle();
            firstLabel = Cell(&view, 0, 0);
            WaitFor([&] { return !Cell(&view, 0, 1).isEmpty(); });
            gas = Cell(&view, 0, 1);
            view.reject();
        });
        action->trigger();
        QCOMPARE(title, QString("Modbus Output"));
        QCOMPARE(firstLabel, QString("1A"));
        QCOMPARE(gas, GasName(0));
    }

    // Simulate mode opens the simulator's RTU slave by default; every row comes from the board.
    void RowsAndTextsFromTheSimulatedBoard()
    {
        auto view = OpenView(Context());
        QCOMPARE(QString::fromStdString(view->LinkConfig().m_serial.m_device),
                 QString::fromStdString(Simulator().ModbusRtuSlave()->RtuPath()));
        QVERIFY(WaitFor([&] { return !Cell(view.get(), 31, 3).isEmpty() && !List(view.get(), "systemStatus")->item(0, 0)->text().isEmpty(); }));

        QTableWidget* system = List(view.get(), "systemStatus");
        QStringList headers, systemCells;
        for (int c = 0; c < system->columnCount(); ++c) {
            headers << system->horizontalHeaderItem(c)->text();
            systemCells << system->item(0, c)->text();
        }
        QCOMPARE(headers, (QStringList{"Mode", "R1", "R2", "R3", "R4", "Strobe", "Buzzer", "Power"}));
        // The simulated board leaves its initialisation by itself a moment after it starts: the
        // mode shown follows the board's at the next refresh.
        uint8_t runState = 0;
        const bool modeFollows = WaitFor([&] {
            Board().Inspect([&](const CBoardModel& m) { runState = m.RunState(); });
            return system->item(0, 0)->text() == QString::fromLatin1(ModbusModeText(runState));
        });
        QVERIFY2(modeFollows, qPrintable(system->item(0, 0)->text() + " shown, board in " + ModbusModeText(runState)));
        QCOMPARE(systemCells.mid(1, 4), (QStringList{"Inactive", "Inactive", "Inactive", "Inactive"}));
        QCOMPARE(systemCells[7], QString("AC"));

        struct Expect {
            int row;
            const char* label;
            const char* status;
            bool reading;
            bool alarms;
        };
        // The factory main board: slot 1 measuring, 2C failed, 2D warming up, 4C offline, 3A unused.
        const Expect rows[] = {
            {0, "1A", "OK", true, true},        {6, "2C", "Fail", false, true},
            {7, "2D", "Warmup", true, true},    {14, "4C", "Offline", false, false},
            {8, "3A", "Not Used", false, false},
        };
        for (const Expect& e : rows) {
            QCOMPARE(Cell(view.get(), e.row, 0), QString(e.label));
            QCOMPARE(Cell(view.get(), e.row, 3), QString(e.status));
            QCOMPARE(Cell(view.get(), e.row, 2).isEmpty(), !e.reading);
            QCOMPARE(Cell(view.get(), e.row, 4), QString(e.alarms ? "Off" : ""));
            QCOMPARE(CellColour(view.get(), e.row, 4), QColor(0, 0, 0));
        }
        QCOMPARE(Cell(view.get(), 0, 1), GasName(0));
        // The reading ends in the channel's unit after a blank.
        QVERIFY2(Cell(view.get(), 0, 2).contains(' '), qPrintable(Cell(view.get(), 0, 2)));
        QVERIFY(Status(view.get()).startsWith("Ok Tx:"));
        QVERIFY(Status(view.get()).endsWith("Error:0"));
    }

    void AlarmCellsAreRed()
    {
        // 1A held far above its alarm setpoints: every alarm on, in red.
        Board().Edit([](CBoardModel& m) { m.SetChannelReading(0, m.LiveChannelSettings(0).s_sensorRange); });
        auto view = OpenView(Context());
        QVERIFY(WaitFor([&] { return Cell(view.get(), 0, 4) == "On"; }));
        QVERIFY(WaitFor([&] { return Cell(view.get(), 0, 5) == "On" && Cell(view.get(), 0, 6) == "On"; }));
        for (int column = 4; column <= 6; ++column)
            QCOMPARE(CellColour(view.get(), 0, column), QColor(255, 0, 0));
        for (int column = 0; column <= 3; ++column)
            QCOMPARE(CellColour(view.get(), 0, column), QColor(0, 0, 0));
        // 1B is not in alarm: black "Off".
        QCOMPARE(Cell(view.get(), 1, 4), QString("Off"));
        QCOMPARE(CellColour(view.get(), 1, 4), QColor(0, 0, 0));

        // The reading back to normal: the cells turn black again.
        Board().Edit([](CBoardModel& m) { m.SetChannelReading(0, 0); });
        QVERIFY(WaitFor([&] { return Cell(view.get(), 0, 4) == "Off"; }));
        QCOMPARE(CellColour(view.get(), 0, 4), QColor(0, 0, 0));
    }

    void ClearAlarmWritesRegisterZero()
    {
        auto view = OpenView(Context());
        QVERIFY(WaitFor([&] { return Status(view.get()).startsWith("Ok"); }));
        const int resets = Simulator().ModbusSource()->AlarmResets();
        const std::vector<uint8_t> write{1, 6, 0, 0, 0, 1};
        const int before = CountRequests(*Simulator().ModbusRtuSlave(), write);
        QTest::mouseClick(Button(view.get(), "Clear Alarm"), Qt::LeftButton);
        QVERIFY(WaitFor([&] { return Simulator().ModbusSource()->AlarmResets() == resets + 1; }));
        QCOMPARE(CountRequests(*Simulator().ModbusRtuSlave(), write), before + 1);
        // Polling goes on afterwards.
        const int requests = CountRequests(*Simulator().ModbusRtuSlave());
        QVERIFY(WaitFor([&] { return CountRequests(*Simulator().ModbusRtuSlave()) > requests + 2; }));
    }

    // "Setup" switches to Modbus TCP/IP: the keys are written, the RTU link is closed before
    // the TCP link opens, and the rows come over TCP.
    void SetupSwitchesTheLink()
    {
        auto view = OpenView(Context());
        CModbusSlave& rtu = *Simulator().ModbusRtuSlave();
        CModbusSlave& tcp = *Simulator().ModbusTcpSlave();
        QVERIFY(WaitFor([&] { return Status(view.get()).startsWith("Ok"); }));
        view->SetSetupRunner([](CDlgModbusSerialSetting& dialog) {
            auto* type = dialog.findChild<QComboBox*>("connectionType");
            type->setCurrentIndex(1);
            if (dialog.findChild<QComboBox*>("comPort")->isEnabled())
                return int(QDialog::Rejected);
            dialog.accept();
            return dialog.result();
        });
        const int connections = tcp.TcpConnections();
        QTest::mouseClick(Button(view.get(), "Setup"), Qt::LeftButton);
        QCOMPARE(view->LinkConfig().m_kind, int(MODBUS_LINK_TCP));
        CIniFile ini;
        QVERIFY(!ini.Load(m_folders->SettingsPath().toStdString()));
        QCOMPARE(ini.Integer("Global", "ModbusSerialOrEthernet"), uint64_t{1});

        QVERIFY(WaitFor([&] { return tcp.TcpConnections() == connections + 1 && tcp.OpenConnections() == 1; }));
        QTest::qWait(200); // an RTU request in flight at the switch has been answered by now
        const int rtuRequests = CountRequests(rtu);
        const int tcpRequests = CountRequests(tcp);
        QVERIFY(WaitFor([&] { return CountRequests(tcp) > tcpRequests + 8; }));
        QCOMPARE(CountRequests(rtu), rtuRequests);
        QVERIFY(Status(view.get()).startsWith("Ok"));
        QCOMPARE(Cell(view.get(), 0, 1), GasName(0));

        // Closing the view closes the socket.
        view->reject();
        QVERIFY(WaitFor([&] { return tcp.OpenConnections() == 0; }));
    }

    // A peer that accepts and never answers: the reads time out on the worker, the window
    // keeps handling events, and closing it does not wait for the link.
    void SilentPeerDoesNotFreezeTheWindow()
    {
        WriteSettings(MODBUS_LINK_TCP, "");
        CModbusSlave& tcp = *Simulator().ModbusTcpSlave();
        tcp.SetFault(ModbusSimFault::Silence);
        auto view = OpenView(Context());

        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, longest = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] {
            longest = std::max(longest, clock.elapsed() - last);
            last = clock.elapsed();
        });
        ticker.start(10);
        QVERIFY(WaitFor([&] { return Status(view.get()).startsWith("Timed out - check connection"); }, 5000));
        QTest::qWait(1000);
        ticker.stop();
        // A window that waited for the link would stall for a whole receive time-out (510 ms).
        QVERIFY2(longest < CModbusMaster::kTcpReceiveTimeout.count() * 6 / 10, qPrintable(QString::number(longest)));
        QVERIFY(Status(view.get()).contains("Error:"));

        clock.restart();
        view->reject();
        QVERIFY2(clock.elapsed() < CModbusMaster::kTcpReceiveTimeout.count() * 6 / 10, qPrintable(QString::number(clock.elapsed())));
        tcp.SetFault(ModbusSimFault::None);
    }

    void PortThatCannotOpenShowsTheMessage()
    {
        MODBUS_VIEW_CONTEXT context = Context();
        context.simulatedRtuPort.clear(); // a real machine: the stored port is used as it is
        context.simulatedTcpHost.clear();
        WriteSettings(MODBUS_LINK_RS485, m_folders->DataFolder().toStdString() + "/no-such-port");
        auto view = OpenView(context);
        QVERIFY(WaitFor([&] { return !m_messages.isEmpty(); }));
        QCOMPARE(m_messages, QStringList{"Error opening Serial Port. Please use Setup to check settings."});
        QVERIFY(WaitFor([&] { return Status(view.get()) == "No Serial Connection"; }));
        // Reopened with a backoff, and the message is not repeated.
        QTest::qWait(400);
        QCOMPARE(m_messages.size(), 1);
    }

    void SettingsDialogListsTextsAndKeys()
    {
        WriteSettings(MODBUS_LINK_RS485, "");
        CDlgModbusSerialSetting dialog(Context());
        QCOMPARE(dialog.windowTitle(), QString("Modbus Communications Settings"));
        auto* type = dialog.findChild<QComboBox*>("connectionType");
        auto* port = dialog.findChild<QComboBox*>("comPort");
        QCOMPARE(type->count(), 2);
        QCOMPARE(type->itemText(0), QString("RS-485"));
        QCOMPARE(type->itemText(1), QString("Modbus TCP/IP"));
        QCOMPARE(type->currentIndex(), 0);
        QVERIFY(port->isEnabled());
        // Discovery's ports (the simulated cards and their boot loaders) and the simulator's
        // slave, chosen by default.
        QCOMPARE(port->count(), static_cast<int>(Simulator().Entries().com.size()) + 1);
        QVERIFY(port->currentText().startsWith("Simulated Modbus slave (pts/"));
        QCOMPARE(port->currentData().toString().toStdString(), Simulator().ModbusRtuSlave()->RtuPath());
        // The factory board's slave port: 19200 baud, even parity, address 1.
        QCOMPARE(dialog.findChild<QLineEdit*>("baud")->text(), QString("19200 Baud"));
        QCOMPARE(dialog.findChild<QLineEdit*>("parity")->text(), QString("Even Parity"));
        QCOMPARE(dialog.findChild<QLineEdit*>("slaveAddress")->text(), QString("Slave Address: 1"));
        QCOMPARE(dialog.findChild<QLineEdit*>("ipAddress")->text(), QString("127.0.0.1"));
        QCOMPARE(dialog.findChild<QLineEdit*>("ipPort")->text(),
                 QString::number(Simulator().ModbusTcpSlave()->TcpPort()));

        type->setCurrentIndex(1);
        QVERIFY(!port->isEnabled());
        type->setCurrentIndex(0);
        port->setCurrentIndex(0); // a simulated card's pty
        const QString chosen = port->currentData().toString();
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const MODBUS_VIEW_SETTINGS stored = ReadModbusViewSettings(m_folders->SettingsPath().toStdString());
        QCOMPARE(stored.m_kind, int(MODBUS_LINK_RS485));
        QCOMPARE(QString::fromStdString(stored.m_port), chosen);

        // Opened again: the stored port is selected.
        CDlgModbusSerialSetting again(Context());
        QCOMPARE(again.findChild<QComboBox*>("comPort")->currentIndex(), 0);
    }

    // Outside simulate mode the board's address comes from a diagnostics read; a board that
    // never answers it leaves the field empty after a bounded wait, and the dialog opens at once.
    void SettingsDialogWaitsBoundedForTheBoard()
    {
        CDevice silent; // no link: its diagnostics read stays pending
        MODBUS_VIEW_CONTEXT context;
        context.device = &silent;
        context.settingsPath = m_folders->SettingsPath().toStdString();
        QElapsedTimer clock;
        clock.start();
        CDlgModbusSerialSetting dialog(context);
        dialog.show();
        QVERIFY(clock.elapsed() < 500);
        QVERIFY(!dialog.AddressWaitDone());
        QVERIFY(WaitFor([&] { return dialog.AddressWaitDone(); }, CDlgModbusSerialSetting::kDiagnosticsLimitMs + 2000));
        QVERIFY(clock.elapsed() >= CDlgModbusSerialSetting::kDiagnosticsLimitMs);
        QCOMPARE(dialog.findChild<QLineEdit*>("ipAddress")->text(), QString());
        QCOMPARE(dialog.findChild<QLineEdit*>("ipPort")->text(), QString("502"));

        // A board that answers: its diagnostics address is shown.
        context.device = &Device();
        context.simulatedTcpHost.clear();
        CDlgModbusSerialSetting answered(context);
        QVERIFY(WaitFor([&] { return answered.AddressWaitDone(); }));
        QCOMPARE(answered.findChild<QLineEdit*>("ipAddress")->text(),
                 QString::fromStdString(ModbusBoardAddress(Device().Read(&DeviceImage::mainDiagnostics))));
        QVERIFY(!answered.findChild<QLineEdit*>("ipAddress")->text().isEmpty());
    }
};

OLVANE_GUI_TEST_MAIN(ModbusViewTest)
#include "ModbusViewTest.moc"
