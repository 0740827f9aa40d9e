// Start-up and exit of the application object: the single-instance lock, the settings file,
// the log lines, the layout to start with and the per-user profile.
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include "app/CaptionBar.h"
#include "app/MainFrame.h"
#include "app/OutputList.h"
#include "app/OutputWnd.h"
#include "app/RibbonBar.h"
#include "app/RibbonGroup.h"
#include "base/VersionInfo.h"
#include "config/CustomNameStorage.h"
#include "links/HardwarePoller.h"
#include "panes/gui/PaneDock.h"
#include "test/support/GuiTestSupport.h"
#include "widgets/CommandId.h"
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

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

// Where the window shows each of its docks.
QMap<QString, QRect> ShownDocks(const CMainFrame& frame)
{
    QMap<QString, QRect> places;
    for (const QDockWidget* dock : frame.findChildren<QDockWidget*>())
        if (dock->isVisible())
            places.insert(dock->objectName(), dock->geometry());
    return places;
}

} // namespace

class AppStartupTest : public QObject {
    Q_OBJECT
private slots:
    void init() { QSettings("QEL", "QelOlvane").clear(); }

    void StartAndExitWriteTheSettingsAndTheLog()
    {
        TestFolders folders;
        QVERIFY(QDir().mkpath(folders.DataFolder()));
        // Keys the program does not own survive, and so does a comment.
        Write(folders.SettingsPath(), "; kept\r\n[Global]\r\nModbusPort=4\r\nDeviceType=1\r\n[Other]\r\nx=y\r\n");
        {
            CQelOlvaneApp app(folders.Options(false));
            QVERIFY(app.InitInstance());
            QCOMPARE(app.MainFrame()->Layout(), 1);
            QVERIFY(app.Poller()->Started() || WaitFor([&] { return app.Poller()->Started(); }));
            const QByteArray log = Read(folders.LogPath());
            QVERIFY(log.contains(",QelOlvaneApp ("));
            QVERIFY(log.contains(",Major,Starting application\n"));
            // Starting is logged before the frame exists: the file has it, the pane does not.
            QVERIFY(WaitFor([&] { return Read(folders.LogPath()).contains("HardwarePoller started"); }));
            QVERIFY(app.MainFrame()->close());
            QVERIFY(!app.Poller()->Started());
        }
        const QByteArray ini = Read(folders.SettingsPath());
        const QByteArray version = QByteArray::number(VersionInfo::FromBuild().Packed());
        QCOMPARE(ini, "; kept\r\n[Global]\r\nModbusPort=4\r\nDeviceType=1\r\nSavedVersion=" + version + "\r\n[Other]\r\nx=y\r\n");
    }

    // The custom names file at start-up: a whole one fills the run's gas tables; a damaged one is
    // told in the log and left as it is, for the technician to look at.
    void StartLoadsTheCustomNamesAndLeavesADamagedFileAlone()
    {
        TestFolders folders;
        QVERIFY(QDir().mkpath(folders.DataFolder()));
        const QString names = folders.DataFolder() + "/CustomNames.cfg";
        CustomNames custom;
        custom.gases.push_back({'X', 'e', 'n', 'o', 'n'});
        const std::vector<uint8_t> file = CCustomNameStorage::Serialize(custom);
        Write(names, QByteArray(reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(file.size())));
        {
            CQelOlvaneApp app(folders.Options(false));
            QVERIFY(app.InitInstance());
            QCOMPARE(app.GasTables().GasName(app.GasTables().GasIndex("Xenon")), std::string("Xenon"));
            QVERIFY(!Read(folders.LogPath()).contains("Custom gas names not loaded"));
            QVERIFY(app.MainFrame()->close());
        }
        // Version 6, five gas ranges announced, and the file ends.
        const QByteArray damaged("\x06\x00\x00\x00\x05\x00\x00\x00", 8);
        Write(names, damaged);
        {
            CQelOlvaneApp app(folders.Options(false));
            QVERIFY(app.InitInstance());
            QVERIFY(app.GasTables().Custom().gases.empty());
            QVERIFY(Read(folders.LogPath()).contains("Custom gas names not loaded: " + names.toUtf8() +
                                                     " is not a valid custom names file: it ends early."));
            QVERIFY(app.MainFrame()->close());
        }
        QCOMPARE(Read(names), damaged);
    }

    void SecondInstanceSaysSoAndLeavesTheSettingsAlone()
    {
        TestFolders folders;
        QVERIFY(QDir().mkpath(folders.DataFolder()));
        Write(folders.SettingsPath(), "[Global]\r\nDeviceType=2\r\nSavedVersion=5\r\n");
        CQelOlvaneApp first(folders.Options(false));
        QVERIFY(first.InitInstance());
        const QByteArray before = Read(folders.SettingsPath());
        QStringList messages;
        {
            CQelOlvaneApp second(folders.Options(false, &messages));
            QVERIFY(!second.InitInstance());
            QVERIFY(second.MainFrame() == nullptr);
        }
        QCOMPARE(messages, QStringList{"The QelOlvane is already running!"});
        QCOMPARE(Read(folders.SettingsPath()), before);
        QVERIFY(!before.isEmpty());
        QVERIFY(first.MainFrame()->close());
    }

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
        if (!value.isEmpty())
            Write(folders.SettingsPath(), "[Global]\r\nDeviceType=" + value + "\r\nSavedVersion=1\r\n");
        CQelOlvaneApp app(folders.Options(false));
        QVERIFY(app.InitInstance());
        CMainFrame* frame = app.MainFrame();
        QCOMPARE(frame->Layout(), layout);
        for (CPaneDock* pane : frame->Panes(layout))
            if (pane && pane->objectName() != "PaneSensors")
                QVERIFY2(pane->isVisible(), qPrintable(pane->objectName()));
        // The other kind's panes are not even made until its board comes.
        for (CPaneDock* pane : frame->Panes(layout == 3 ? 1 : 3))
            if (pane && pane->objectName() != "PaneSensors") {
                QVERIFY(!pane->isVisible());
                QVERIFY2(!pane->HasPane(), qPrintable(pane->objectName()));
            }
        QVERIFY(frame->close());
    }

    void FirstStartSavesEveryDefaultLayoutAndTheStyle()
    {
        TestFolders folders;
        {
            CQelOlvaneApp app(folders.Options(false));
            QVERIFY(app.InitInstance());
            // The defaults are saved once the window is up, and the panes it shows stay put.
            QVERIFY(QTest::qWaitForWindowExposed(app.MainFrame()));
            const QMap<QString, QRect> shown = ShownDocks(*app.MainFrame());
            QSettings profile("QEL", "QelOlvane");
            for (int kind = 0; kind < CMainFrame::kLayoutCount; ++kind)
                QTRY_VERIFY2(!profile.value(CMainFrame::LayoutName(kind)).toByteArray().isEmpty(), qPrintable(CMainFrame::LayoutName(kind)));
            QCOMPARE(ShownDocks(*app.MainFrame()), shown);
            QCOMPARE(profile.value("ApplicationLook").toInt(), int(ID_VIEW_APPLOOK_VS_2008));
            // A later start keeps what the user chose.
            app.MainFrame()->OnCommand(ID_VIEW_APPLOOK_DARK);
            app.MainFrame()->OnCommand(ID_VIEW_INPUTS_OUTPUTS); // hides the main board's inputs and outputs
            QVERIFY(!app.MainFrame()->Panes(3)[1]->isVisible());
            QVERIFY(app.MainFrame()->close());
        }
        CQelOlvaneApp again(folders.Options(false));
        QVERIFY(again.InitInstance());
        QCOMPARE(QSettings("QEL", "QelOlvane").value("ApplicationLook").toInt(), int(ID_VIEW_APPLOOK_DARK));
        QVERIFY(!again.MainFrame()->Panes(3)[1]->isVisible());
        QVERIFY(again.MainFrame()->Panes(3)[0]->isVisible());
        QVERIFY(again.MainFrame()->close());
    }

    // Every ribbon page fits the default window, no button is narrower than its label needs,
    // and no two groups overlap, with the normal font and with fonts at 150%.
    void RibbonFitsWithoutClippingOrOverlap_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("100%") << 1.0;
        QTest::newRow("150%") << 1.5;
    }

    void RibbonFitsWithoutClippingOrOverlap()
    {
        QFETCH(double, scale);
        const QFont normal = QApplication::font();
        QFont larger = normal;
        larger.setPointSizeF(normal.pointSizeF() * scale);
        QApplication::setFont(larger);
        const auto restore = qScopeGuard([&] { QApplication::setFont(normal); });
        TestFolders folders;
        CQelOlvaneApp app(folders.Options(false));
        QVERIFY(app.InitInstance());
        CMainFrame& frame = *app.MainFrame();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QVERIFY(frame.width() <= 1280); // the default size is not pushed wider by the ribbon
        CRibbonBar* ribbon = frame.Ribbon();
        for (int tab = 0; tab < ribbon->TabCount(); ++tab) {
            ribbon->SetCurrentTab(tab);
            QCoreApplication::processEvents();
            QList<QRect> groups;
            for (CRibbonGroup* group : ribbon->findChildren<CRibbonGroup*>())
                if (group->isVisible()) {
                    const QRect r(group->mapTo(&frame, QPoint(0, 0)), group->size());
                    QVERIFY2(frame.rect().contains(r), qPrintable(ribbon->TabTitle(tab)));
                    for (const QRect& other : groups)
                        QVERIFY(!r.intersects(other));
                    groups.append(r);
                    for (QToolButton* button : group->findChildren<QToolButton*>()) {
                        QVERIFY2(button->width() >= button->sizeHint().width() && button->height() >= button->sizeHint().height(),
                                 qPrintable(QString("%1 %2x%3 < %4x%5").arg(button->text().replace(QChar(10), QChar(32))).arg(button->width()).arg(button->height())
                                                .arg(button->sizeHint().width()).arg(button->sizeHint().height())));
                        QVERIFY2(!button->text().contains('\n') || button->toolButtonStyle() == Qt::ToolButtonTextUnderIcon,
                                 qPrintable(button->text()));
                    }
                    for (QLabel* label : group->findChildren<QLabel*>())
                        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
                }
            QVERIFY(!groups.isEmpty());
        }
        QVERIFY(frame.close());
    }

    // olvane --simulate connects to the simulated main board of its own accord, and the board
    // runs once it has initialized: no tab change or other action of the user, and no operating
    // mode from the PC, which sends the running mode only to cards.
    void SimulatedMainBoardShowsRunningWithoutUserAction()
    {
        TestFolders folders;
        CQelOlvaneApp app(folders.Options(true));
        QVERIFY(app.InitInstance());
        CMainFrame& frame = *app.MainFrame();
        CHardwarePoller& poller = *app.Poller();
        QVERIFY(WaitFor([&] {
            return frame.Layout() == DEVICE_TYPE_MAIN && poller.Device().Identified() &&
                   frame.ConnectionImage() == CONNECTION_COMMUNICATING;
        }));
        QCOMPARE(QString::fromStdString(poller.ActivePort()), QString("Simulated main board"));
        auto* state = frame.Panes(DEVICE_TYPE_MAIN)[0]->findChild<QLineEdit*>("stateText");
        QVERIFY(state);
        QVERIFY2(WaitFor([&] { return state->text() == "Running"; }, 5000), qPrintable(state->text()));
        QCOMPARE(CountReceived(*app.Simulator()->Board(BoardKind::Main), CMD_SET_OPERATING_MODE), 0);
        QVERIFY(frame.close());
    }

    // A look chosen while the program runs gives every widget the colours a fresh start in that
    // look gives it: the ribbon (selected tab, checked buttons), the caption bar, the panes and
    // their LEDs, and the log.
    void LookSwitchesLiveAsAfterARestart()
    {
        TestFolders folders;
        QVERIFY(QDir().mkpath(folders.DataFolder()));
        Write(folders.SettingsPath(), "[Global]\r\nDeviceType=3\r\nSavedVersion=1\r\n"); // not a first start
        const auto start = [&](int look) {
            QSettings("QEL", "QelOlvane").setValue("ApplicationLook", look);
            auto app = std::make_unique<CQelOlvaneApp>(folders.Options(false));
            if (!app->InitInstance())
                return std::unique_ptr<CQelOlvaneApp>();
            app->MainFrame()->resize(1280, 800);
            return app;
        };
        const auto looks = [](CMainFrame& frame) {
            QCoreApplication::processEvents();
            QMap<QString, QImage> images;
            images["ribbon"] = frame.Ribbon()->grab().toImage();
            images["caption bar"] = frame.CaptionBar()->grab().toImage();
            // The lines without their time stamps, which differ from one start to the next.
            COutputList* log = frame.LogPane()->List();
            for (int row = 0; row < log->count(); ++row)
                log->item(row)->setText(log->item(row)->text().remove(QRegularExpression("^[0-9/]+ [0-9:]+: ")));
            images["log"] = frame.LogPane()->grab().toImage();
            for (CPaneDock* pane : frame.Panes(frame.Layout()))
                if (pane && pane->isVisible())
                    images[pane->objectName()] = pane->grab().toImage();
            return images;
        };
        QMap<int, QMap<QString, QImage>> fresh;
        for (int look : {int(ID_VIEW_APPLOOK_VS_2008), int(ID_VIEW_APPLOOK_DARK)}) {
            auto app = start(look);
            QVERIFY(app);
            QVERIFY(QTest::qWaitForWindowExposed(app->MainFrame()));
            fresh[look] = looks(*app->MainFrame());
            QVERIFY(app->MainFrame()->close());
        }
        QVERIFY(fresh[ID_VIEW_APPLOOK_VS_2008]["ribbon"] != fresh[ID_VIEW_APPLOOK_DARK]["ribbon"]);

        auto app = start(ID_VIEW_APPLOOK_VS_2008);
        QVERIFY(app);
        CMainFrame& frame = *app->MainFrame();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        for (int look : {int(ID_VIEW_APPLOOK_DARK), int(ID_VIEW_APPLOOK_VS_2008)}) {
            frame.OnCommand(look);
            const auto live = looks(frame);
            QCOMPARE(live.keys(), fresh[look].keys());
            QStringList differ;
            for (const QString& part : live.keys())
                if (live[part] != fresh[look][part])
                    differ.append(part);
            QVERIFY2(differ.isEmpty(), qPrintable(QString("after switching to look %1, unlike a fresh start: %2").arg(look).arg(differ.join(", "))));
        }
        QVERIFY(frame.close());
    }

    void MissingDataFolderParentFailsTheStart()
    {
        TestFolders folders;
        qputenv("OLVANE_DATA_DIR", (folders.dir.path() + "/no/such/folder").toLocal8Bit());
        QStringList messages;
        CQelOlvaneApp app(folders.Options(false, &messages));
        QVERIFY(!app.InitInstance());
        QCOMPARE(messages, (QStringList{"Could not create directory.", "Failed to get application path"}));
    }
};

OLVANE_GUI_TEST_MAIN(AppStartupTest)
#include "AppStartupTest.moc"
