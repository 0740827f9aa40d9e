// The real olvane, ended by a termination signal as a session log-out or `kill` would end it,
// takes the close box's way out: the settings file and the window layout are written and the
// poller stops in time (a poller that does not makes the program exit with a failure).
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "base/VersionInfo.h"
#include "test/support/GuiTestSupport.h"

namespace {

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Starts `olvane --simulate` on private folders and waits until its poller runs. The
// single-instance lock is the machine's: while another copy holds it, this one never logs its
// start (it waits on the "already running" message); it is ended and tried again.
bool StartOlvane(QProcess& process, const QTemporaryDir& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("OLVANE_DATA_DIR", home.path() + "/data");
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString log = home.path() + "/data/QelOlvane.log";
    QElapsedTimer total;
    total.start();
    while (total.elapsed() < 120000) {
        process.start(OLVANE_PATH, {"--simulate"});
        if (!process.waitForStarted(5000))
            return false;
        if (WaitFor([&] { return Read(log).contains("HardwarePoller started"); }, 15000))
            return true;
        process.kill();
        process.waitForFinished(5000);
        QTest::qWait(2000);
    }
    return false;
}

} // namespace

class SignalExitTest : public QObject {
    Q_OBJECT
private slots:
    void SignalWritesSettingsAndLayoutLikeTheCloseBox_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QString>("name");
        QTest::newRow("SIGTERM") << int(SIGTERM) << "SIGTERM";
        QTest::newRow("SIGINT") << int(SIGINT) << "SIGINT";
        QTest::newRow("SIGHUP") << int(SIGHUP) << "SIGHUP";
    }

    void SignalWritesSettingsAndLayoutLikeTheCloseBox()
    {
        QFETCH(int, signalNumber);
        QFETCH(QString, name);
        QTemporaryDir home;
        QProcess olvane;
        QVERIFY(StartOlvane(olvane, home));
        const QString ini = home.path() + "/data/QelOlvane.ini";
        const QString profile = home.path() + "/config/QEL/QelOlvane.conf";
        QVERIFY(!QFile::exists(ini)); // written at exit only
        // The simulated main board is connected: the layout saved at exit is the main board's.
        QVERIFY(WaitFor([&] { return Read(home.path() + "/data/QelOlvane.log").contains("Communication started with device"); }));
        QFile::remove(profile);

        QVERIFY(::kill(static_cast<pid_t>(olvane.processId()), signalNumber) == 0);
        QVERIFY(olvane.waitForFinished(20000));
        QCOMPARE(olvane.exitStatus(), QProcess::NormalExit);
        QCOMPARE(olvane.exitCode(), 0);

        const QByteArray settings = Read(ini);
        QVERIFY2(settings.contains("DeviceType=3\r\n"), settings.constData());
        QVERIFY2(settings.contains("SavedVersion=" + QByteArray::number(VersionInfo::FromBuild().Packed()) + "\r\n"),
                 settings.constData());
        QVERIFY(!QSettings(profile, QSettings::NativeFormat).value("LAYOUT__MAIN").toByteArray().isEmpty());
        QVERIFY(Read(home.path() + "/data/QelOlvane.log").contains(("Closing on signal " + name).toLatin1()));
    }
};

OLVANE_GUI_TEST_MAIN(SignalExitTest)
#include "SignalExitTest.moc"
