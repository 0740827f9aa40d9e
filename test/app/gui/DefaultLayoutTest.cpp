// The default layout of each board kind at the window sizes a technician's PC gives: every
// group of every pane is shown without a scroll bar, no dock covers another, and the document
// area takes space only while a document is open.
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTest>

#include "app/MainFrame.h"
#include "app/OutputWnd.h"
#include "panes/gui/PaneDialogEx.h"
#include "panes/gui/PaneDock.h"
#include "test/support/GuiTestSupport.h"

namespace {

QList<QDockWidget*> ShownDocks(const CMainFrame& frame)
{
    QList<QDockWidget*> docks;
    for (QDockWidget* dock : frame.findChildren<QDockWidget*>())
        if (dock->isVisible())
            docks.append(dock);
    return docks;
}

// The area between the ribbon with its caption bar and the status bar, where the docks and the
// document area share the window.
QRect WorkArea(const CMainFrame& frame)
{
    const int top = frame.menuWidget()->geometry().bottom() + 1;
    const int bottom = frame.statusBar()->geometry().top();
    return QRect(0, top, frame.width(), bottom - top);
}

// How much of the work area the shown docks cover (they never overlap).
double Covered(const CMainFrame& frame)
{
    qint64 area = 0;
    for (QDockWidget* dock : ShownDocks(frame))
        area += qint64{dock->width()} * dock->height();
    const QRect work = WorkArea(frame);
    return double(area) / (double(work.width()) * work.height());
}

QString Describe(const CMainFrame& frame)
{
    QString text;
    for (QDockWidget* dock : ShownDocks(frame)) {
        const QRect g = dock->geometry();
        text += QString("%1 %2,%3 %4x%5").arg(dock->objectName()).arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
        if (auto* pane = qobject_cast<CPaneDock*>(dock))
            text += QString(" (needs %1x%2)").arg(pane->Pane()->minimumSizeHint().width()).arg(pane->Pane()->minimumSizeHint().height());
        text += "; ";
    }
    return text;
}

} // namespace

class DefaultLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void init() { QSettings("QEL", "QelOlvane").clear(); }

    void EveryPaneShowsWholeWithoutOverlap_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QSize>("size");
        for (QSize size : {QSize(1280, 800), QSize(1600, 1000)})
            for (auto [kind, name] : {std::pair{DEVICE_TYPE_MAIN, "main board"}, std::pair{DEVICE_TYPE_RELAY, "relay card"},
                                      std::pair{DEVICE_TYPE_SENSOR, "sensor card"}, std::pair{DEVICE_TYPE_UNKNOWN, "unknown"},
                                      std::pair{DEVICE_TYPE_WIRELESS, "wireless card"}})
                QTest::newRow(qPrintable(QString("%1 %2x%3").arg(name).arg(size.width()).arg(size.height())))
                    << int(kind) << size;
    }

    void EveryPaneShowsWholeWithoutOverlap()
    {
        QFETCH(int, kind);
        QFETCH(QSize, size);
        TestFolders folders;
        CQelOlvaneApp app(folders.Options(false));
        QVERIFY(app.InitInstance());
        CMainFrame& frame = *app.MainFrame();
        frame.resize(size);
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        frame.ShowLayout(kind);
        frame.ResetLayout();
        QTest::qWait(50);
        QCOMPARE(frame.size(), size);

        // No document is open: the document area takes no room.
        QVERIFY(frame.centralWidget()->isHidden());
        const QList<QDockWidget*> docks = ShownDocks(frame);
        QVERIFY(docks.contains(frame.LogPane()));
        for (CPaneDock* pane : frame.Panes(kind))
            if (pane) {
                QVERIFY2(pane->isVisible(), qPrintable(pane->objectName()));
                auto* scroll = qobject_cast<QScrollArea*>(pane->widget());
                QVERIFY(scroll);
                QVERIFY2(!scroll->horizontalScrollBar()->isVisible() && !scroll->verticalScrollBar()->isVisible(),
                         qPrintable(pane->objectName() + " scrolls: " + Describe(frame)));
            }
        for (QDockWidget* dock : docks) {
            QVERIFY2(WorkArea(frame).contains(dock->geometry()), qPrintable(dock->objectName() + ": " + Describe(frame)));
            for (QDockWidget* other : docks)
                if (other != dock)
                    QVERIFY2(!dock->geometry().intersects(other->geometry()), qPrintable(Describe(frame)));
        }
        // The log shows a few lines at least, and the docks leave no empty band between them.
        QVERIFY2(frame.LogPane()->height() >= frame.fontMetrics().height() * 4, qPrintable(Describe(frame)));
        QVERIFY2(Covered(frame) > 0.97, qPrintable(QString::number(Covered(frame)) + " " + Describe(frame)));
        QVERIFY(frame.close());
    }

    // The document area comes back while a document is open and goes again when the last one
    // closes, however the document was added.
    void DocumentAreaTakesRoomOnlyWhileADocumentIsOpen()
    {
        TestFolders folders;
        CQelOlvaneApp app(folders.Options(false));
        QVERIFY(app.InitInstance());
        CMainFrame& frame = *app.MainFrame();
        frame.resize(1280, 800);
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        frame.ShowLayout(DEVICE_TYPE_MAIN);
        frame.ResetLayout();
        auto* documents = qobject_cast<QMdiArea*>(frame.centralWidget());
        QVERIFY(documents);
        QVERIFY(documents->isHidden());

        for (int round = 0; round < 2; ++round) {
            auto* child = new QWidget;
            QMdiSubWindow* window = documents->addSubWindow(child);
            window->setAttribute(Qt::WA_DeleteOnClose);
            window->show();
            QVERIFY(WaitFor([&] { return documents->isVisible(); }));
            QTest::qWait(50);
            QVERIFY2(documents->width() >= frame.width() / 4 && documents->height() >= frame.height() / 4,
                     qPrintable(QString("%1x%2").arg(documents->width()).arg(documents->height())));
            window->close();
            QVERIFY(WaitFor([&] { return documents->isHidden(); }));
            QTest::qWait(50);
            QVERIFY2(Covered(frame) > 0.97, qPrintable(Describe(frame)));
        }
        QVERIFY(frame.close());
    }
};

OLVANE_GUI_TEST_MAIN(DefaultLayoutTest)
#include "DefaultLayoutTest.moc"
