// The cycle-test documents in the main window: the four views, New / Open / Save / Save As, the
// question before a changed document closes, the recent files, the start rules with their texts,
// Start and Stop, the end messages, the status panes' progress, the relay drive seen by the
// simulated relay card, and files handed between the program and olvane-cli.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSettings>
#include <QTimer>
#include <QTest>

#include "app/MainFrame.h"
#include "hwtest/CycleTest.h"
#include "hwtest/gui/ChildFrame.h"
#include "hwtest/gui/CycleTestDocuments.h"
#include "hwtest/gui/OlvaneView.h"
#include "panes/gui/PaneDock.h"
#include "test/support/GuiTestSupport.h"
#include "test/support/TestProcess.h"
#include "widgets/CommandId.h"

Q_DECLARE_METATYPE(CycleTestKind)

namespace {

// Answers the program's questions and file dialogs from a script and keeps what was asked.
struct ScriptedUser {
    QStringList asked;
    QList<QMessageBox::StandardButton> answers;
    QString saveAs; // the file the Save As dialog returns
    QString open;   // the file the Open dialog returns

    void Attach(CMainFrame& frame)
    {
        const CommandPrompt ask = [this](QMessageBox::Icon, const QString& text, QMessageBox::StandardButtons) {
            asked.append(text);
            return answers.isEmpty() ? QMessageBox::Ok : answers.takeFirst();
        };
        frame.SetPrompt(ask);
        frame.Documents()->SetPrompts(
            {.ask = ask,
             .openFileName = [this](const QString&) { return open; },
             .saveFileName = [this](const QString&, const QString&) { return saveAs; }});
    }
    QString Last() const { return asked.isEmpty() ? QString() : asked.last(); }
};

// The program with its own data folder and profile, the scripted user answering its questions.
struct CycleTestProgram {
    TestFolders folders;
    CQelOlvaneApp app;
    ScriptedUser user;

    explicit CycleTestProgram(bool simulate) : app(folders.Options(simulate)) {}
    bool Start()
    {
        if (!app.InitInstance())
            return false;
        user.Attach(*app.MainFrame());
        return true;
    }
};

QByteArray Int32s(std::initializer_list<int32_t> values)
{
    QByteArray bytes;
    for (int32_t v : values)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.append(static_cast<char>((static_cast<uint32_t>(v) >> shift) & 0xFF));
    return bytes;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void SetDuration(COlvaneView& view, const QString& days, const QString& hours, const QString& minutes)
{
    view.DaysEdit()->setText(days);
    view.HoursEdit()->setText(hours);
    view.MinutesEdit()->setText(minutes);
}

COlvaneRelayView& RelayView(CChildFrame& window) { return *qobject_cast<COlvaneRelayView*>(window.View()); }

bool Enabled(CMainFrame& frame, int id)
{
    frame.UpdateCommands();
    return frame.Commands()->Action(id)->isEnabled();
}

// The payloads of one command a simulated card received, in order.
std::vector<uint32_t> CardPayloads(const CSimulatedBoard& card, uint8_t command)
{
    std::vector<uint32_t> out;
    for (const Received& r : ReceivedCommands(card))
        if (r.command == command && r.payload.size() >= 4)
            out.push_back(r.payload[0] | r.payload[1] << 8 | r.payload[2] << 16 | uint32_t{r.payload[3]} << 24);
    return out;
}

// Opens a view's context menu by sending `reason`'s event to `target`, notes each entry ("-" for
// a separator, " off" after a disabled one) and triggers the entry of command `id` (none for 0).
QStringList RunContextMenu(QWidget* target, QContextMenuEvent::Reason reason, int id)
{
    QStringList entries;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions()) {
            entries.append(a->isSeparator() ? QString("-") : a->text() + (a->isEnabled() ? "" : " off"));
            if (id && a->data().toInt() == id)
                chosen = a;
        }
        if (chosen)
            chosen->trigger();
        menu->close();
    });
    const QPoint at = target->rect().center();
    QContextMenuEvent event(reason, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    return entries;
}

bool LogHas(const TestFolders& folders, const char* text) { return ReadAll(folders.LogPath()).contains(text); }

} // namespace

class CycleTestViewsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { QSettings("QEL", "QelOlvane").clear(); }

    // Each kind opens its own view with a new document's values; the relay view adds the rate
    // and order with their texts and keeps "Relays To Change" hidden.
    void NewDocumentsShowTheirViews_data()
    {
        QTest::addColumn<CycleTestKind>("kind");
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("title");
        QTest::newRow("main") << CycleTestKind::Main << int(ID_FILE_NEW_MAIN_TEST) << "QelMainTest1";
        QTest::newRow("relay") << CycleTestKind::Relay << int(ID_FILE_NEW_RELAY_TEST) << "QelRelayTest1";
        QTest::newRow("sensor") << CycleTestKind::Sensor << int(ID_FILE_NEW_SENSOR_TEST) << "QelSensorTest1";
        QTest::newRow("wireless") << CycleTestKind::Wireless << 0 << "QelWirelessTest1";
    }

    void NewDocumentsShowTheirViews()
    {
        QFETCH(CycleTestKind, kind);
        QFETCH(int, command);
        QFETCH(QString, title);
        CycleTestProgram program(false);
        QVERIFY(program.Start());
        auto& [folders, app, user] = program;
        CMainFrame& frame = *app.MainFrame();
        CCycleTestDocuments& docs = *frame.Documents();
        QVERIFY(!Enabled(frame, ID_FILE_SAVE));
        if (command)
            frame.OnCommand(command);
        else
            docs.NewDocument(kind); // no ribbon button: File New on a wireless card's window
        QCOMPARE(docs.Windows().size(), 1);
        CChildFrame* window = docs.Active();
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), title);
        QCOMPARE(window->Document().Kind(), kind);
        QVERIFY(Enabled(frame, ID_FILE_SAVE) && Enabled(frame, ID_FILE_SAVE_AS));

        COlvaneView* view = window->View();
        const char* expectedClass[] = {"COlvaneMainView", "COlvaneRelayView", "COlvaneSensorView", "COlvaneWirelessView"};
        QCOMPARE(view->metaObject()->className(), expectedClass[static_cast<int>(kind)]);
        QCOMPARE(view->DaysEdit()->text(), QString("0"));
        QCOMPARE(view->HoursEdit()->text(), QString("1"));
        QCOMPARE(view->MinutesEdit()->text(), QString("0"));
        // The document area opens once the new window is complete, from the event loop.
        QTRY_VERIFY(view->findChild<QGroupBox*>("testDuration")->isVisible());
        auto* relayTest = view->findChild<QGroupBox*>("relayTest");
        QCOMPARE(relayTest != nullptr, kind == CycleTestKind::Relay);
        if (kind == CycleTestKind::Relay) {
            COlvaneRelayView& relay = RelayView(*window);
            QVERIFY(relayTest->isVisible());
            QVERIFY(relay.RelaysToChange()->isHidden());
            QStringList rates, orders;
            for (int i = 0; i < relay.ChangeRateCombo()->count(); ++i)
                rates << relay.ChangeRateCombo()->itemText(i);
            for (int i = 0; i < relay.RelayOrderCombo()->count(); ++i)
                orders << relay.RelayOrderCombo()->itemText(i);
            QCOMPARE(rates, QStringList({"Not Testing", "Once per second", "Once every 10 seconds",
                                         "Once every 30 seconds", "Once per minute"}));
            QCOMPARE(orders, QStringList({"Sequential", "Random", "All At Once"}));
            QCOMPARE(relay.ChangeRateCombo()->currentIndex(), 1);
            QCOMPARE(relay.RelayOrderCombo()->currentIndex(), 0);
        }
        // A second document of the kind gets the next number.
        docs.NewDocument(kind);
        QCOMPARE(docs.Active()->windowTitle(), QString(title).replace("1", "2"));
    }

    // Right click or the context-menu key anywhere in a view, on an edit box, a group box or the
    // view itself, opens the edit menu of the focused edit box; Cut, Copy, Paste and Select All
    // move text between the boxes and are enabled only where they can act.
    void ContextMenuEditsTheFocusedBox()
    {
        struct Case {
            const char* name;
            CycleTestKind kind;
            const char* focus;   // the edit box with the focus, empty for the relay order combo
            bool selectAll;      // its text selected
            const char* clipboard;
            const char* target;  // where the menu is asked for: an edit box, a group box, empty for the view
            QContextMenuEvent::Reason reason;
            QStringList entries;
            int command;
            QStringList values;  // days, hours, minutes afterwards
            const char* clipboardAfter;
        };
        using R = QContextMenuEvent::Reason;
        const QStringList fullSelection{"Cu&t", "&Copy", "&Paste", "-", "Select &All off"};
        const Case cases[] = {
            {"copy from a right-clicked box", CycleTestKind::Main, "days", true, "", "days", R::Mouse,
             {"Cu&t", "&Copy", "&Paste off", "-", "Select &All off"}, ID_EDIT_COPY, {"12", "1", "30"}, "12"},
            {"paste by the menu key", CycleTestKind::Main, "minutes", true, "12", "", R::Keyboard, fullSelection,
             ID_EDIT_PASTE, {"12", "1", "12"}, "12"},
            {"cut from a group box's menu", CycleTestKind::Sensor, "hours", true, "x", "testDuration", R::Mouse,
             fullSelection, ID_EDIT_CUT, {"12", "", "30"}, "1"},
            {"nothing selected", CycleTestKind::Wireless, "minutes", false, "", "testDuration", R::Mouse,
             {"Cu&t off", "&Copy off", "&Paste off", "-", "Select &All"}, ID_EDIT_SELECT_ALL, {"12", "1", "30"}, ""},
            {"paste into the relay view", CycleTestKind::Relay, "hours", true, "7", "relayTest", R::Mouse, fullSelection,
             ID_EDIT_PASTE, {"12", "7", "30"}, "7"},
            {"no edit box focused", CycleTestKind::Relay, "", false, "7", "", R::Keyboard,
             {"Cu&t off", "&Copy off", "&Paste off", "-", "Select &All off"}, ID_EDIT_PASTE, {"12", "1", "30"}, "7"},
        };
        for (const Case& c : cases) {
            std::unique_ptr<COlvaneDoc> doc = MakeOlvaneDoc(c.kind);
            std::unique_ptr<COlvaneView> view(MakeOlvaneView(*doc));
            SetDuration(*view, "12", "1", "30");
            view->show();
            QVERIFY2(QTest::qWaitForWindowActive(view.get()), c.name);
            QLineEdit* focus = *c.focus ? view->findChild<QLineEdit*>(c.focus) : nullptr;
            if (focus) {
                focus->setFocus();
                if (c.selectAll)
                    focus->selectAll();
                else
                    focus->deselect();
            } else {
                qobject_cast<COlvaneRelayView*>(view.get())->RelayOrderCombo()->setFocus();
            }
            QApplication::clipboard()->setText(c.clipboard);
            QWidget* target = *c.target ? view->findChild<QWidget*>(c.target) : view.get();
            QVERIFY2(target, c.name);
            QCOMPARE(RunContextMenu(target, c.reason, c.command), c.entries);
            const QStringList values{view->DaysEdit()->text(), view->HoursEdit()->text(), view->MinutesEdit()->text()};
            QVERIFY2(values == c.values, qPrintable(QString("%1: %2").arg(c.name, values.join(','))));
            QCOMPARE(QApplication::clipboard()->text(), QString(c.clipboardAfter));
            if (c.command == ID_EDIT_SELECT_ALL)
                QCOMPARE(focus->selectedText(), focus->text());
        }
    }

    // Save asks for a name the first time, writes the exact bytes, renames the window and puts the
    // file first in the recent files; Open (and a recent file) shows what was saved. A value that
    // is not an integer stops the save with the standard text.
    void SaveWritesTheFileAndOpenShowsIt()
    {
        CycleTestProgram program(false);
        QVERIFY(program.Start());
        auto& [folders, app, user] = program;
        CMainFrame& frame = *app.MainFrame();
        CCycleTestDocuments& docs = *frame.Documents();
        CChildFrame* window = docs.NewDocument(CycleTestKind::Relay);
        COlvaneRelayView& view = RelayView(*window);

        SetDuration(view, "2", "1.5", "30");
        user.saveAs = folders.dir.filePath("soak");
        frame.OnCommand(ID_FILE_SAVE);
        QCOMPARE(user.Last(), QString("Enter an integer."));
        QCOMPARE(view.focusWidget(), view.HoursEdit());
        QCOMPARE(view.HoursEdit()->selectedText(), QString("1.5"));
        const QString path = folders.dir.filePath("soak.QelRelayTest");
        QVERIFY(!QFile::exists(path));

        view.HoursEdit()->setText("0");
        view.ChangeRateCombo()->setCurrentIndex(4);
        view.RelayOrderCombo()->setCurrentIndex(2);
        frame.OnCommand(ID_FILE_SAVE);
        QCOMPARE(ReadAll(path), Int32s({1, 2, 0, 30, 4, 2}));
        QCOMPARE(window->windowTitle(), QString("soak.QelRelayTest"));
        QCOMPARE(docs.RecentFiles().value(0), QFileInfo(path).canonicalFilePath());
        QAction* recent = frame.Commands()->Action(ID_FILE_MRU_FILE1);
        QVERIFY(recent->isVisible());
        QCOMPARE(recent->text(), QString("&1 soak.QelRelayTest"));
        QVERIFY(!frame.Commands()->Action(ID_FILE_MRU_FILE1 + 1)->isVisible());

        // Saved: closing asks nothing. The recent file brings it back with its values.
        const int asked = user.asked.size();
        QVERIFY(window->close());
        QCOMPARE(user.asked.size(), asked);
        QVERIFY(WaitFor([&] { return docs.Windows().isEmpty(); }));
        frame.OnCommand(ID_FILE_MRU_FILE1);
        QCOMPARE(docs.Windows().size(), 1);
        COlvaneRelayView& reopened = RelayView(*docs.Active());
        QCOMPARE(reopened.DaysEdit()->text(), QString("2"));
        QCOMPARE(reopened.HoursEdit()->text(), QString("0"));
        QCOMPARE(reopened.MinutesEdit()->text(), QString("30"));
        QCOMPARE(reopened.ChangeRateCombo()->currentIndex(), 4);
        QCOMPARE(reopened.RelayOrderCombo()->currentIndex(), 2);
        // Opening it again only activates its window.
        user.open = path;
        frame.OnCommand(ID_FILE_OPEN);
        QCOMPARE(docs.Windows().size(), 1);
    }

    // A file of another version, one cut short, and one of no known kind open nothing.
    void RefusedFilesOpenNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("version 2") << "v2.QelMainTest" << Int32s({2, 0, 1, 0});
        QTest::newRow("relay cut short") << "short.QelRelayTest" << Int32s({1, 0, 1, 0, 4});
        QTest::newRow("empty") << "empty.QelSensorTest" << QByteArray();
        QTest::newRow("other extension") << "soak.txt" << Int32s({1, 0, 1, 0});
    }

    void RefusedFilesOpenNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        CycleTestProgram program(false);
        QVERIFY(program.Start());
        auto& [folders, app, user] = program;
        CMainFrame& frame = *app.MainFrame();
        const QString path = folders.dir.filePath(name);
        QVERIFY(WriteAll(path, bytes));
        user.open = path;
        frame.OnCommand(ID_FILE_OPEN);
        QVERIFY(frame.Documents()->Windows().isEmpty());
        QVERIFY2(user.Last().startsWith(path + ": Unexpected file format."), qPrintable(user.Last()));
        QVERIFY(frame.Documents()->RecentFiles().isEmpty());
    }

    // Closing a changed document asks; Cancel keeps it, No drops the change, Yes saves it. The
    // main window's close asks for every changed document, and Cancel keeps the program.
    void ClosingAChangedDocumentAsks()
    {
        CycleTestProgram program(false);
        QVERIFY(program.Start());
        auto& [folders, app, user] = program;
        CMainFrame& frame = *app.MainFrame();
        CCycleTestDocuments& docs = *frame.Documents();

        CChildFrame* window = docs.NewDocument(CycleTestKind::Main);
        window->View()->MinutesEdit()->setText("5");
        user.answers = {QMessageBox::Cancel};
        QVERIFY(!window->close());
        QCOMPARE(user.Last(), QString("Save changes to QelMainTest1?"));
        QCOMPARE(docs.Windows().size(), 1);
        user.answers = {QMessageBox::No};
        QVERIFY(window->close());
        QVERIFY(WaitFor([&] { return docs.Windows().isEmpty(); }));

        window = docs.NewDocument(CycleTestKind::Sensor);
        window->View()->DaysEdit()->setText("3");
        user.answers = {QMessageBox::Yes};
        user.saveAs = folders.dir.filePath("kept");
        QVERIFY(window->close());
        QCOMPARE(ReadAll(folders.dir.filePath("kept.QelSensorTest")), Int32s({1, 3, 1, 0}));

        // The program's close box: Cancel on the question keeps everything open.
        window = docs.NewDocument(CycleTestKind::Wireless);
        window->View()->HoursEdit()->setText("7");
        user.answers = {QMessageBox::Cancel};
        QVERIFY(!frame.close());
        QVERIFY(frame.isVisible());
        QCOMPARE(docs.Windows().size(), 1);
        user.answers = {QMessageBox::No};
        QVERIFY(frame.close());
    }

    // Start refuses what the rules refuse, with the system's texts and the field focused; a
    // started test disables Start, enables Stop and shows its progress in the status pane; Stop
    // ends it with the canceled message and "Test Stopped" in the log; a test that runs its
    // course ends with the finished message; closing the program aborts a running one.
    void StartStopAndTheEndMessages()
    {
        CycleTestProgram program(true);
        QVERIFY(program.Start());
        auto& [folders, app, user] = program;
        QVERIFY(SelectBoard(app, "Simulated main board", DEVICE_TYPE_MAIN));
        CMainFrame& frame = *app.MainFrame();
        CCycleTestDocuments& docs = *frame.Documents();
        CCycleTest& test = *app.CycleTest();
        QVERIFY(!Enabled(frame, ID_BUTTON_START_DUTY_CYCLE_TEST)); // no document yet
        QVERIFY(!Enabled(frame, ID_BUTTON_STOP_DUTY_CYCLE_TEST));

        struct Refusal {
            CycleTestKind kind;
            const char* days;
            const char* hours;
            const char* minutes;
            int rate;
            const char* text;
            const char* focused;
        };
        const Refusal refusals[] = {
            {CycleTestKind::Main, "0", "0", "0", 1, "Enter the Test Duration.", "days"},
            {CycleTestKind::Main, "0", "-1", "30", 1, "Enter the Test Duration.", "hours"},
            {CycleTestKind::Sensor, "1", "0", "-5", 1, "Enter the Test Duration.", "minutes"},
            {CycleTestKind::Relay, "0", "1", "0", 0, "Select the Relay Change Rate", "changeRate"},
            {CycleTestKind::Main, "x", "1", "0", 1, "Enter an integer.", "days"},
        };
        for (const Refusal& r : refusals) {
            CChildFrame* window = docs.NewDocument(r.kind);
            SetDuration(*window->View(), r.days, r.hours, r.minutes);
            if (r.kind == CycleTestKind::Relay)
                RelayView(*window).ChangeRateCombo()->setCurrentIndex(r.rate);
            QVERIFY(Enabled(frame, ID_BUTTON_START_DUTY_CYCLE_TEST));
            frame.OnCommand(ID_BUTTON_START_DUTY_CYCLE_TEST);
            QCOMPARE(user.Last(), QString(r.text));
            QVERIFY(!test.Running());
            QWidget* focused = window->View()->findChild<QWidget*>(r.focused);
            QVERIFY(focused);
            QCOMPARE(window->View()->focusWidget(), focused);
            // Closed unsaved; the entry that is no integer is put right first, as the close
            // reads the values back too.
            window->View()->DaysEdit()->setText("0");
            user.answers = {QMessageBox::No};
            QVERIFY(window->close());
        }

        // A two-minute test: Stop ends it as canceled.
        CChildFrame* window = docs.NewDocument(CycleTestKind::Main);
        SetDuration(*window->View(), "0", "0", "2");
        frame.OnCommand(ID_BUTTON_START_DUTY_CYCLE_TEST);
        QVERIFY(test.Running());
        QVERIFY(!Enabled(frame, ID_BUTTON_START_DUTY_CYCLE_TEST));
        QVERIFY(Enabled(frame, ID_BUTTON_STOP_DUTY_CYCLE_TEST));
        CPaneDock* status = frame.findChild<CPaneDock*>("PaneMainStatus");
        QVERIFY(status);
        auto* progressText = status->findChild<QLabel*>("progressText");
        auto* progressBar = status->findChild<QProgressBar*>("progressBar");
        QVERIFY(WaitFor([&] { return progressText->isVisible() && progressText->text().contains("% done."); }));
        QVERIFY2(progressText->text().startsWith("0% done. 0:01:5") || progressText->text().startsWith("0% done. 0:02:00"),
                 qPrintable(progressText->text()));
        QVERIFY(progressBar->isVisible());
        QCOMPARE(progressBar->maximum(), 120);
        // Starting again while it runs does nothing.
        CChildFrame* other = docs.NewDocument(CycleTestKind::Sensor);
        const int asked = user.asked.size();
        QVERIFY(!other->View()->StartCycleTest(test, [&](const QString& t) { user.asked.append(t); }));
        QCOMPARE(user.asked.size(), asked);

        frame.OnCommand(ID_BUTTON_STOP_DUTY_CYCLE_TEST);
        QVERIFY(!test.Running());
        QVERIFY(WaitFor([&] { return user.Last().startsWith("Test canceled after "); }));
        QVERIFY2(QRegularExpression("^Test canceled after 0% done\\. 0:0[12]:\\d\\d left$").match(user.Last()).hasMatch(),
                 qPrintable(user.Last()));
        QVERIFY(LogHas(folders, "Test Stopped"));
        QVERIFY(!Enabled(frame, ID_BUTTON_STOP_DUTY_CYCLE_TEST));
        QVERIFY(WaitFor([&] { return !progressText->isVisible() && !progressBar->isVisible(); }));

        // The same test run to its end on a clock of the test's own.
        QMdiArea* area = frame.findChild<QMdiArea*>("documents");
        area->setActiveSubWindow(window);
        frame.OnCommand(ID_BUTTON_START_DUTY_CYCLE_TEST);
        QVERIFY(test.Running());
        test.Tick(std::chrono::steady_clock::now() + std::chrono::minutes(3));
        QVERIFY(WaitFor([&] { return user.Last() == "Test finised after 0:02:00"; }));

        // An hour's test when the program closes: the aborted message, once, during exit.
        SetDuration(*window->View(), "0", "1", "0");
        frame.OnCommand(ID_BUTTON_START_DUTY_CYCLE_TEST);
        QVERIFY(test.Running());
        user.answers = {QMessageBox::No, QMessageBox::No, QMessageBox::No, QMessageBox::No, QMessageBox::No,
                        QMessageBox::No, QMessageBox::No, QMessageBox::No};
        user.asked.clear();
        QVERIFY(frame.close());
        QVERIFY(!test.Running());
        QStringList ends;
        for (const QString& text : user.asked)
            if (text.startsWith("Test "))
                ends << text;
        QCOMPARE(ends.size(), 1);
        QVERIFY2(QRegularExpression("^Test aborted after 0% done\\. (0:59:\\d\\d|1:00:00) left$").match(ends[0]).hasMatch(),
                 qPrintable(ends[0]));
    }

    // A relay test on the simulated relay card: the card is taken into the relay test mode,
    // its relays change all at once every second, and Stop takes it out of the mode again.
    void RelayTestDrivesTheSimulatedCard()
    {
        CycleTestProgram program(true);
        QVERIFY(program.Start());
        auto& [folders, app, user] = program;
        QVERIFY(SelectBoard(app, "Simulated relay card", DEVICE_TYPE_RELAY));
        CMainFrame& frame = *app.MainFrame();
        CSimulatedBoard& card = *app.Simulator()->Board(BoardKind::Relay);
        CChildFrame* window = frame.Documents()->NewDocument(CycleTestKind::Relay);
        COlvaneRelayView& view = RelayView(*window);
        view.ChangeRateCombo()->setCurrentIndex(1);
        view.RelayOrderCombo()->setCurrentIndex(2);
        card.ClearTrace();
        frame.OnCommand(ID_BUTTON_START_DUTY_CYCLE_TEST);
        QVERIFY(app.CycleTest()->Running());
        QVERIFY(WaitFor([&] { return CardPayloads(card, CMD_SET_RELAYS).size() >= 3; }, 8000));
        const std::vector<uint32_t> relays = CardPayloads(card, CMD_SET_RELAYS);
        QCOMPARE(relays[0], 0xFFu);
        QCOMPARE(relays[1], 0x00u);
        QCOMPARE(relays[2], 0xFFu);
        QCOMPARE(CardPayloads(card, CMD_SET_TEST_MODE), std::vector<uint32_t>{TEST_MODE_RELAYS});
        // The relay card's status pane shows the running test too, inside the part of the pane
        // its dock shows: the docks were sized before the test started.
        auto* statusDock = frame.findChild<CPaneDock*>("PaneRelayStatus");
        auto* progressText = statusDock->findChild<QLabel*>("progressText");
        QVERIFY(WaitFor([&] { return progressText->isVisible() && progressText->text().endsWith(" left"); }));
        QWidget* viewport = statusDock->findChild<QScrollArea*>()->viewport();
        auto* progressBar = statusDock->findChild<QProgressBar*>("progressBar");
        const auto inView = [&](QWidget* w) {
            return viewport->rect().contains(QRect(w->mapTo(viewport, QPoint(0, 0)), w->size()));
        };
        QVERIFY(WaitFor([&] { return progressBar->isVisible() && inView(progressText) && inView(progressBar); }));

        frame.OnCommand(ID_BUTTON_STOP_DUTY_CYCLE_TEST);
        QVERIFY(WaitFor([&] { return CardPayloads(card, CMD_SET_TEST_MODE).size() == 2; }));
        QCOMPARE(CardPayloads(card, CMD_SET_TEST_MODE).back(), uint32_t{TEST_MODE_NONE});
        QVERIFY(WaitFor([&] { return user.Last().startsWith("Test canceled after 0% done. 0:59:"); }));
        QVERIFY(app.CycleTest()->WaitUntilReleased(std::chrono::seconds(3)));
    }

    // A file written by olvane-cli opens in the program, and one the program saved is read by
    // olvane-cli with the same values.
    void FilesTravelBetweenTheProgramAndTheCli()
    {
        CycleTestProgram program(false);
        QVERIFY(program.Start());
        auto& [folders, app, user] = program;
        CMainFrame& frame = *app.MainFrame();
        const std::string dataDir = folders.dir.filePath("cli").toStdString();

        const QString fromCli = folders.dir.filePath("cli.QelRelayTest");
        ProcessResult r = RunProcess({OLVANE_CLI_PATH, "--data-dir", dataDir, "cycle-test", "new", "relay", "-o",
                                      fromCli.toStdString(), "--days", "1", "--hours", "2", "--minutes", "3", "--rate",
                                      "3", "--order", "1"});
        QCOMPARE(r.exitCode, 0);
        CChildFrame* window = frame.Documents()->OpenDocument(fromCli);
        QVERIFY2(window, qPrintable(user.Last()));
        COlvaneRelayView& view = RelayView(*window);
        QCOMPARE(view.DaysEdit()->text(), QString("1"));
        QCOMPARE(view.HoursEdit()->text(), QString("2"));
        QCOMPARE(view.MinutesEdit()->text(), QString("3"));
        QCOMPARE(view.ChangeRateCombo()->currentIndex(), 3);
        QCOMPARE(view.RelayOrderCombo()->currentIndex(), 1);

        CChildFrame* saved = frame.Documents()->NewDocument(CycleTestKind::Wireless);
        SetDuration(*saved->View(), "4", "5", "6");
        user.saveAs = folders.dir.filePath("program");
        frame.OnCommand(ID_FILE_SAVE_AS);
        r = RunProcess({OLVANE_CLI_PATH, "--data-dir", dataDir, "cycle-test", "show",
                        folders.dir.filePath("program.QelWirelessTest").toStdString(), "--json"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(QString::fromStdString(r.out).trimmed(),
                 QString("{\"kind\":\"wireless\",\"days\":4,\"hours\":5,\"minutes\":6,\"durationMs\":363960000}"));
    }
};

OLVANE_GUI_TEST_MAIN(CycleTestViewsTest)
#include "CycleTestViewsTest.moc"
