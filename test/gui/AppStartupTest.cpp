// Start-up and exit of the application object: the single-instance lock, the settings file,
// the log lines, the layout to start with and the per-user profile.
#include <QFile>
#include <QSettings>
#include <QTest>

#include "GuiTestSupport.h"
#include "app/CommandId.h"
#include "app/MainFrame.h"
#include "app/VersionInfo.h"
#include "links/HardwarePoller.h"
#include "panes/PaneDock.h"

namespace {

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class AppStartupTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function, so a profile left by one test (saved layouts, the look)
    // cannot carry over into the next.
    void init() { QSettings("QEL", "QelOlvane").clear(); }

    void StartAndExitWriteTheSettingsAndTheLog()
    {
        TestFolders folders;
        QVERIFY(QDir().mkpath(folders.DataFolder()));
        // Keys the program does not own survive, and so does a comment.
        Write(folders.SettingsPath(), "; kept\r\n[Global]\r\nModbusPort=4\r\nDeviceType=1\r\n[Other]\r\nx=y\r\n");
        {
            // The inner scope destroys the app before the settings file is read back, so the
            // comparison below sees the file only after the app object is gone.
            CQelOlvaneApp app(folders.Options(false));
            QVERIFY(app.InitInstance());
            // DeviceType=1 in the file above gives layout 1 here.
            QCOMPARE(app.MainFrame()->Layout(), 1);
            // The poller may already be running or may start a little later, so WaitFor keeps
            // checking until it has started.
            QVERIFY(app.Poller()->Started() || WaitFor([&] { return app.Poller()->Started(); }));
            const QByteArray log = Read(folders.LogPath());
            QVERIFY(log.contains(",QelOlvaneApp ("));
            QVERIFY(log.contains(",Major,Starting application\n"));
            // Starting is logged before the frame exists: the file has it, the pane does not.
            QVERIFY(WaitFor([&] { return Read(folders.LogPath()).contains("HardwarePoller started"); }));
            // Closing the frame also stops the poller, as the next check requires.
            QVERIFY(app.MainFrame()->close());
            QVERIFY(!app.Poller()->Started());
        }
        const QByteArray ini = Read(folders.SettingsPath());
        const QByteArray version = QByteArray::number(VersionInfo::FromBuild().Packed());
        // The comment line, the key order and the CRLF endings stay as written, and the [Other]
        // section is untouched; only SavedVersion, holding the packed build version, is added at
        // the end of [Global].
        QCOMPARE(ini, "; kept\r\n[Global]\r\nModbusPort=4\r\nDeviceType=1\r\nSavedVersion=" + version + "\r\n[Other]\r\nx=y\r\n");
    }

    void SecondInstanceSaysSoAndLeavesTheSettingsAlone()
    {
        TestFolders folders;
        QVERIFY(QDir().mkpath(folders.DataFolder()));
        Write(folders.SettingsPath(), "[Global]\r\nDeviceType=2\r\nSavedVersion=5\r\n");
        CQelOlvaneApp first(folders.Options(false));
        QVERIFY(first.InitInstance());
        // The snapshot is taken after the first instance has started, so equality later shows that
        // the second instance wrote nothing.
        const QByteArray before = Read(folders.SettingsPath());
        QStringList messages;
        {
            // The messages list receives the texts the app reports; only this second instance is
            // given it.
            CQelOlvaneApp second(folders.Options(false, &messages));
            QVERIFY(!second.InitInstance());
            QVERIFY(second.MainFrame() == nullptr);
        }
        QCOMPARE(messages, QStringList{"The QelOlvane is already running!"});
        QCOMPARE(Read(folders.SettingsPath()), before);
        // Without this, the comparison would also pass if both reads had failed and returned empty
        // arrays.
        QVERIFY(!before.isEmpty());
        QVERIFY(first.MainFrame()->close());
    }

    // Each row pairs a DeviceType value with the layout to expect: 7, 0, an absent file and a
    // non-numeric value all start with layout 3, while the valid value 2 keeps layout 2.
    void DeviceTypeOutOfRangeStartsWithTheMainBoardLayout_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("layout");
        QTest::newRow("7") << QByteArray("7") << 3;
        QTest::newRow("0") << QByteArray("0") << 3;
        QTest::newRow("missing") << QByteArray() << 3;
        QTest::newRow("text") << QByteArray("relay") << 3;
        QTest::newRow("2") << QByteArray("2") << 2;
    }

    void DeviceTypeOutOfRangeStartsWithTheMainBoardLayout()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, layout);
        TestFolders folders;
        QVERIFY(QDir().mkpath(folders.DataFolder()));
        // An empty value stands for the "missing" row, so no settings file is written at all.
        if (!value.isEmpty())
            Write(folders.SettingsPath(), "[Global]\r\nDeviceType=" + value + "\r\nSavedVersion=1\r\n");
        CQelOlvaneApp app(folders.Options(false));
        QVERIFY(app.InitInstance());
        CMainFrame* frame = app.MainFrame();
        QCOMPARE(frame->Layout(), layout);
        // Every pane of the chosen layout must be visible; null entries and PaneSensors are
        // skipped, both here and in the hidden check below.
        for (CPaneDock* pane : frame->Panes(layout))
            if (pane && pane->objectName() != "PaneSensors")
                QVERIFY2(pane->isVisible(), qPrintable(pane->objectName()));
        // Panes of another layout must be hidden: layout 3 is checked against layout 1, and any
        // other layout against layout 3.
        for (CPaneDock* pane : frame->Panes(layout == 3 ? 1 : 3))
            if (pane && pane->objectName() != "PaneSensors")
                QVERIFY(!pane->isVisible());
        QVERIFY(frame->close());
    }

    // No settings file is written beforehand, so this is a first start with an empty profile.
    void FirstStartSavesEveryDefaultLayoutAndTheStyle()
    {
        TestFolders folders;
        {
            CQelOlvaneApp app(folders.Options(false));
            QVERIFY(app.InitInstance());
            QSettings profile("QEL", "QelOlvane");
            // After the first InitInstance, each of the kLayoutCount layouts has a non-empty saved
            // entry under its own name.
            for (int kind = 0; kind < CMainFrame::kLayoutCount; ++kind)
                QVERIFY2(!profile.value(CMainFrame::LayoutName(kind)).toByteArray().isEmpty(), qPrintable(CMainFrame::LayoutName(kind)));
            QCOMPARE(profile.value("ApplicationLook").toInt(), int(ID_VIEW_APPLOOK_VS_2008));
            // A later start keeps what the user chose.
            app.MainFrame()->OnCommand(ID_VIEW_APPLOOK_DARK);
            app.MainFrame()->OnCommand(ID_VIEW_INPUTS_OUTPUTS); // hides the main board's inputs and outputs
            QVERIFY(!app.MainFrame()->Panes(3)[1]->isVisible());
            QVERIFY(app.MainFrame()->close());
        }
        // The second app uses the same folders and profile, and init() does not run in between, so
        // the choices made above must still be in effect.
        CQelOlvaneApp again(folders.Options(false));
        QVERIFY(again.InitInstance());
        QCOMPARE(QSettings("QEL", "QelOlvane").value("ApplicationLook").toInt(), int(ID_VIEW_APPLOOK_DARK));
        QVERIFY(!again.MainFrame()->Panes(3)[1]->isVisible());
        // The pane at index 0 stays visible, which shows that only the pane hidden by the command
        // was restored as hidden.
        QVERIFY(again.MainFrame()->Panes(3)[0]->isVisible());
        QVERIFY(again.MainFrame()->close());
    }

    void MissingDataFolderParentFailsTheStart()
    {
        TestFolders folders;
        // The data folder is pointed under parents that do not exist; the start must fail and
        // report both messages in this order.
        qputenv("OLVANE_DATA_DIR", (folders.dir.path() + "/no/such/folder").toLocal8Bit());
        QStringList messages;
        CQelOlvaneApp app(folders.Options(false, &messages));
        QVERIFY(!app.InitInstance());
        QCOMPARE(messages, (QStringList{"Could not create directory.", "Failed to get application path"}));
    }
};

OLVANE_GUI_TEST_MAIN(AppStartupTest)
#include "AppStartupTest.moc"
