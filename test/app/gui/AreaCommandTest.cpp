// A command that an area registers gets its action, its enabling and its handler from the frame's
// command table alone: the frame, running on the simulated controller, is not told about it.
#include <QAction>
#include <QSettings>
#include <QTest>

#include "app/MainFrame.h"
#include "test/support/GuiTestSupport.h"
#include "widgets/CommandRules.h"
#include "widgets/CommandTable.h"

namespace {

// Ids no area of the program uses.
constexpr int kProbeId = 33001;
constexpr int kPendingProbeId = 33002;

// What an area's Register...Commands function looks like: one row per command. The probe asks
// the user and keeps the context it ran with; the pending probe has no dialog yet.
void RegisterProbeCommands(CCommandTable& table, QList<CommandContext>& runs)
{
    table.Add({kProbeId, "Probe...", "Probe\nBoard...", "Probe the main board.", IconId::Memory, WhenServiceOnMain, nullptr,
               [&runs](const CommandContext& c) {
                   runs.append(c);
                   c.ask(QMessageBox::Information, "Probed.", QMessageBox::Ok);
               }});
    table.Add({kPendingProbeId, "Pending Probe...", "Pending\nProbe...", "Probe later.", IconId::Memory, WhenIdentified});
}

} // namespace

class AreaCommandTest : public QObject {
    Q_OBJECT
private slots:
    void init() { QSettings("QEL", "QelOlvane").clear(); }

    void FrameRunsAnAreasCommandByItsRow()
    {
        TestFolders folders;
        CQelOlvaneApp app(folders.Options(true));
        QVERIFY(app.InitInstance());
        CMainFrame& frame = *app.MainFrame();
        QStringList asked;
        frame.SetPrompt([&](QMessageBox::Icon, const QString& text, QMessageBox::StandardButtons) {
            asked.append(text);
            return QMessageBox::Ok;
        });
        QVERIFY(SelectBoard(app, "Simulated main board", DEVICE_TYPE_MAIN));
        QVERIFY(WaitFor([&] { return app.Poller()->Device().ServiceAccess(); }));

        QList<CommandContext> runs;
        QVERIFY(!frame.Commands()->Action(kProbeId));
        RegisterProbeCommands(*frame.Commands(), runs);

        // The action carries the row.
        QAction* probe = frame.Commands()->Action(kProbeId);
        QVERIFY(probe);
        QCOMPARE(probe->text(), QString("Probe..."));
        QCOMPARE(probe->iconText(), QString("Probe\nBoard..."));
        QCOMPARE(probe->data().toInt(), kProbeId);
        QVERIFY(!probe->icon().isNull());
        QVERIFY(probe->toolTip().contains("<b>Probe...</b>"));
        QVERIFY(probe->toolTip().contains("Probe the main board."));

        // Its rule enables it from the frame's own snapshot, on the frame's own timer.
        QVERIFY(WaitFor([&] { return probe->isEnabled(); }, 2000));

        // Triggered, it runs with the frame's poller, window and user.
        probe->trigger();
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].poller, app.Poller());
        QCOMPARE(runs[0].window, static_cast<QWidget*>(&frame));
        QCOMPARE(&runs[0].Device(), &app.Poller()->Device());
        QCOMPARE(asked, QStringList{"Probed."});

        // A row without a handler stays disabled on an identified board and says why.
        QAction* pending = frame.Commands()->Action(kPendingProbeId);
        QVERIFY(pending && !pending->isEnabled());
        QVERIFY(pending->toolTip().contains(CCommandTable::kNotAvailable));

        // On a sensor card the rule says no: the action goes grey and a direct call does nothing.
        QVERIFY(SelectBoard(app, "Simulated sensor card", DEVICE_TYPE_SENSOR));
        QVERIFY(WaitFor([&] { return !probe->isEnabled(); }, 2000));
        frame.OnCommand(kProbeId);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(asked.size(), 1);
        QVERIFY(frame.close());
    }
};

OLVANE_GUI_TEST_MAIN(AreaCommandTest)
#include "AreaCommandTest.moc"
