// "Manual" shows the user guide rendered beside the program, through the desktop's opener
// started without a shell; when the guide or a viewer is missing the user is told where the
// guide is. The opener here is a real executable that records the arguments it was given.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "app/MainFrame.h"
#include "app/ManualOpener.h"
#include "test/support/GuiTestSupport.h"
#include "widgets/CommandId.h"
#include "widgets/CommandTable.h"

namespace {

// An opener that writes each argument it gets, NUL-terminated, to `record` and exits `status`.
QString WriteOpener(const QString& folder, const QString& record, int status, bool executable = true)
{
    const QString path = folder + "/opener";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // Written aside and renamed, so a reader polling for the record never sees it half written.
    file.write(QString("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '%1.part'\nmv '%1.part' '%1'\nexit %2\n")
                   .arg(record)
                   .arg(status)
                   .toUtf8());
    file.close();
    file.setPermissions(executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner : QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// The arguments the opener recorded; null when it never ran.
std::optional<QStringList> Recorded(const QString& record)
{
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList args;
    for (const QByteArray& arg : file.readAll().split('\0'))
        args.append(QString::fromUtf8(arg));
    args.removeLast(); // after the last terminator
    return args;
}

} // namespace

class ManualTest : public QObject {
    Q_OBJECT
private slots:
    void OpensTheGuideOrSaysWhereItIs_data()
    {
        QTest::addColumn<QString>("folder");    // where the guide lies, in the test's folder
        QTest::addColumn<bool>("installed");    // whether the guide is there
        QTest::addColumn<QString>("opener");    // ok, no viewer, not installed, not executable
        QTest::addColumn<QString>("failure");   // how the message starts; empty when the guide opens
        QTest::newRow("opens") << "doc" << true << "ok" << "";
        QTest::newRow("shell characters stay in the one argument")
            << "a b $(touch pwned) `touch pwned`; touch pwned & 'c' \"d\" *" << true << "ok" << "";
        QTest::newRow("a relative path reaches the opener absolute") << "-h --help" << true << "ok" << "";
        QTest::newRow("no viewer") << "doc" << true << "no viewer" << "No viewer could show the manual";
        QTest::newRow("opener not installed") << "doc" << true << "not installed" << "No program to show the manual was found";
        QTest::newRow("opener not executable") << "doc" << true << "not executable" << "No program to show the manual was found";
        QTest::newRow("guide not installed") << "doc" << false << "ok" << "The manual is not installed.";
    }

    void OpensTheGuideOrSaysWhereItIs()
    {
        QFETCH(QString, folder);
        QFETCH(bool, installed);
        QFETCH(QString, opener);
        QFETCH(QString, failure);
        QTemporaryDir dir;
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path())); // whatever a shell would run, it would run here
        const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
        QVERIFY(QDir(dir.path()).mkpath(folder));
        const QString guide = QDir::cleanPath(dir.path() + "/" + folder + "/user-guide.html");
        if (installed) {
            QFile file(guide);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("<html><body>Guide</body></html>");
        }
        const QString record = dir.path() + "/record";
        QString program = WriteOpener(dir.path(), record, opener == "no viewer" ? 3 : 0, opener != "not executable");
        if (opener == "not installed")
            program = "olvane-no-such-opener";
        // The opener is handed the relative path as the frame would hand any path.
        const QString given = folder.startsWith('-') ? folder + "/user-guide.html" : guide;

        CManualOpener manual(program);
        QSignalSpy failed(&manual, &CManualOpener::Failed);
        QSignalSpy finished(&manual, &CManualOpener::Finished);
        manual.Open(given);
        QVERIFY(finished.count() == 1 || finished.wait(10000));
        QCOMPARE(finished.count(), 1);

        if (failure.isEmpty()) {
            QCOMPARE(failed.count(), 0);
            QCOMPARE(Recorded(record), std::optional<QStringList>(QStringList{guide}));
        } else {
            QCOMPARE(failed.count(), 1);
            const QString text = failed[0][0].toString();
            QVERIFY2(text.startsWith(failure) && text.contains(guide), qPrintable(text));
            if (!installed)
                QVERIFY(!Recorded(record)); // nothing to show: the opener is not started
        }
        QCOMPARE(QDir(dir.path()).entryList({"pwned*"}), QStringList());
    }

    // The program's "Manual" hands the opener the guide rendered for this build beside the
    // programs, as an installation has it, with its screenshots; without a viewer the user is
    // told where the guide is.
    void ManualCommandOpensTheGuideBesideTheProgram()
    {
        TestFolders folders;
        QTemporaryDir dir;
        const QString record = dir.path() + "/record";
        for (const bool viewer : {true, false}) {
            CQelOlvaneApp::Options options = folders.Options(false);
            options.manualOpener = WriteOpener(dir.path(), record, viewer ? 0 : 4);
            CQelOlvaneApp app(std::move(options));
            QVERIFY(app.InitInstance());
            CMainFrame& frame = *app.MainFrame();
            QList<std::pair<QMessageBox::Icon, QString>> told;
            frame.SetPrompt([&](QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons) {
                told.append({icon, text});
                return QMessageBox::Ok;
            });
            QFile::remove(record);
            frame.Commands()->Action(ID_BUTTON_MANUAL)->trigger();
            QVERIFY(WaitFor([&] { return Recorded(record).has_value() && (viewer || !told.isEmpty()); }, 10000));

            const QStringList args = *Recorded(record);
            QCOMPARE(args.size(), 1);
            const QString guide = args[0];
            QVERIFY2(QFileInfo(guide).isAbsolute() && guide.endsWith("/share/doc/olvane/user-guide.html"), qPrintable(guide));
            if (viewer) {
                QCOMPARE(told.size(), 0);
                QFile file(guide);
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QString html = QString::fromUtf8(file.readAll());
                QVERIFY(html.contains("<title>QEL Olvane Tester - User Guide</title>"));
                QStringList images;
                for (const auto& m : QRegularExpression("<img src=\"([^\"]+)\"").globalMatch(html))
                    images.append(m.captured(1));
                QVERIFY(images.contains("images/main-window-main-board.png"));
                for (const QString& image : images)
                    QVERIFY2(QFileInfo::exists(QFileInfo(guide).dir().filePath(image)), qPrintable(image));
            } else {
                QCOMPARE(told.size(), 1);
                QCOMPARE(told[0].first, QMessageBox::Warning);
                QVERIFY2(told[0].second.contains(guide), qPrintable(told[0].second));
            }
            QVERIFY(frame.close());
        }
    }
};

OLVANE_GUI_TEST_MAIN(ManualTest)
#include "ManualTest.moc"
