// The log pane, the about box and the version numbers, without a board.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QSignalSpy>
#include <QTest>
#include <future>

#include "app/OutputList.h"
#include "app/OutputWnd.h"
#include "app/SplashWindow.h"
#include "base/VersionInfo.h"
#include "test/support/GuiTestSupport.h"

// Each private slot runs as one Qt Test case, in the order declared; the moc include at the end of
// the file supplies the meta-object code that Q_OBJECT needs.
class ShellWidgetsTest : public QObject {
    Q_OBJECT
private slots:
    // Adds 25 lines more than the limit. The oldest lines drop out and the view follows the newest
    // line.
    void LogPaneKeepsTheNewestLinesAndShowsTheLast()
    {
        COutputWnd pane;
        pane.resize(600, 200);
        pane.show();
        COutputList* list = pane.List();
        for (int i = 0; i < COutputList::kMaxLines + 25; ++i)
            list->AddLine(QString("line %1").arg(i));
        QCOMPARE(list->count(), COutputList::kMaxLines);
        QCOMPARE(list->item(0)->text(), QString("line 25"));
        QCOMPARE(list->item(list->count() - 1)->text(), QString("line %1").arg(COutputList::kMaxLines + 24));
        // Lets the pending layout and scrolling run, so the item rectangle is measured where the
        // list has placed it.
        QCoreApplication::processEvents();
        const QRect last = list->visualItemRect(list->item(list->count() - 1));
        QVERIFY(list->viewport()->rect().intersects(last));
    }

    // The copied text follows row order, not the order of selection, and lines are joined by a
    // single newline with none at the end.
    void CopyPutsTheSelectedLinesInLogOrderOnTheClipboard()
    {
        COutputList list;
        for (const char* line : {"first", "second", "third", "fourth"})
            list.AddLine(line);
        list.item(3)->setSelected(true); // selected out of order on purpose
        list.item(1)->setSelected(true);
        // Seeds the clipboard so that a copy which wrote nothing would be noticed.
        QApplication::clipboard()->setText("before");
        list.CopySelection();
        QCOMPARE(QApplication::clipboard()->text(), QString("second\nfourth"));

        list.clearSelection();
        list.CopySelection(); // nothing selected: the clipboard keeps what it had
        QCOMPARE(QApplication::clipboard()->text(), QString("second\nfourth"));

        list.item(0)->setSelected(true);
        // Focus makes the list the receiver of the standard Copy key sequence, which must reach
        // the same copy as CopySelection.
        list.setFocus();
        QTest::keySequence(&list, QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(), QString("first"));
    }

    // The pane's context menu: "&Copy" copies (it does not answer "Not Implemented"), "&Clear",
    // a separator and "&Hide".
    void ContextMenuCopiesTheSelection()
    {
        COutputList list;
        list.resize(400, 200);
        list.show();
        list.AddLine("one");
        list.AddLine("two");
        list.item(1)->setSelected(true);
        QStringList texts;
        // The context menu is expected to stay open inside sendEvent until it is closed, so the
        // checks are queued on a zero timer that fires once the popup is up; texts is only filled
        // if that happens.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (QAction* a : menu->actions())
                texts.append(a->isSeparator() ? QString("-") : a->text());
            // The first action is "&Copy"; triggering it copies the selected row 1, "two".
            menu->actions().first()->trigger();
            menu->close();
        });
        // Clearing first means "two" can only have come from the menu's Copy.
        QApplication::clipboard()->clear();
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), list.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(list.viewport(), &event);
        QCOMPARE(texts, (QStringList{"&Copy", "&Clear", "-", "&Hide"}));
        QCOMPARE(QApplication::clipboard()->text(), QString("two"));
    }

    // The signal is emitted directly, standing for the menu's "&Hide", and the pane must hide
    // itself in response.
    void ClearEmptiesThePaneAndHideHidesIt()
    {
        COutputWnd pane;
        pane.show();
        pane.List()->AddLine("x");
        pane.List()->clear();
        QCOMPARE(pane.List()->count(), 0);
        emit pane.List()->HideRequested();
        QVERIFY(!pane.isVisible());
    }

    // An empty line list yields no font. Blank lines yield a font even for a huge height. For real
    // lines the result is the largest font whose widest line fits 480 wide and whose line height
    // fits a third of 110.
    void FittedFontNeverDividesByZeroOrGrowsWithoutEnd()
    {
        const QFont base("Arial");
        // Run on another thread so a fitting that never ends fails the test instead of hanging it.
        auto fitted = std::async(std::launch::async, [&] { return CSplashWindow::FittedFont(base, {}, 480, 40); });
        QVERIFY(fitted.wait_for(std::chrono::seconds(5)) == std::future_status::ready);
        QVERIFY(!fitted.get().has_value());

        // Blank lines give no width limit and a height of 100000, so only the height bound can
        // stop the growth; this must still finish within 5 s.
        auto blank = std::async(std::launch::async, [&] { return CSplashWindow::FittedFont(base, {"", ""}, 480, 100000); });
        QVERIFY(blank.wait_for(std::chrono::seconds(5)) == std::future_status::ready);
        QVERIFY(blank.get().has_value());

        const QStringList lines{"QEL", "Version 1.2.3", "A longer line of the about box"};
        const auto font = CSplashWindow::FittedFont(base, lines, 480, 110);
        QVERIFY(font.has_value());
        QFontMetrics m(*font);
        QVERIFY(m.horizontalAdvance(lines[2]) <= 480);
        // Integer division gives 110 / 3 = 36, the height each of the three lines may take.
        QVERIFY(m.height() <= 110 / 3);
        QFont larger = *font;
        larger.setPointSize(font->pointSize() + 2);
        QFontMetrics bigger(larger);
        // A font 2 points larger must break one of the two bounds, which shows the result is the
        // largest fit and not just any fit.
        QVERIFY(bigger.horizontalAdvance(lines[2]) > 480 || bigger.height() > 110 / 3);
    }

    void VersionIsPackedFromTheProductVersion()
    {
        VersionInfo v;
        v.SetProductVersion("1.0.0.0");
        QCOMPARE(v.lines[1], std::string("Version 1.0.0"));
        QCOMPARE(v.Packed(), 16777216);
        v.SetProductVersion("2.5.17");
        QCOMPARE(v.Packed(), (2 << 24) + (5 << 16) + (17 << 8));
        const VersionInfo build = VersionInfo::FromBuild();
        QVERIFY(!build.title.empty());
        QVERIFY(QString::fromStdString(build.lines[1]).startsWith("Version "));
    }

    // The first key only closes the about box: 'A' never reaches the edit, and after the box is
    // gone, 'B' types "b".
    void AboutBoxClosesOnFirstKeyAndSwallowsIt()
    {
        QWidget main;
        auto* edit = new QLineEdit(&main);
        main.show();
        edit->setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        CSplashWindow* about = CSplashWindow::ShowSplash(&main, VersionInfo::FromBuild());
        QVERIFY(about->TimerActive());
        QCOMPARE(about->TimerInterval(), CSplashWindow::kAboutMilliseconds);
        QCOMPARE(CSplashWindow::ShowSplash(&main, VersionInfo::FromBuild()), about); // same window, timer again
        QTest::keyClick(edit, Qt::Key_A);
        QVERIFY(edit->text().isEmpty());
        QVERIFY(WaitFor([] { return CSplashWindow::Current() == nullptr; }, 2000));
        QTest::keyClick(edit, Qt::Key_B);
        QCOMPARE(edit->text(), QString("b"));
    }

    // A right-button press on the main window closes the box. Passing 50 as the third argument
    // replaces kAboutMilliseconds, so the timer closes it without any input.
    void AboutBoxClosesOnMousePressAndOnItsTimer()
    {
        QWidget main;
        main.show();
        CSplashWindow::ShowSplash(&main, VersionInfo::FromBuild());
        QTest::mouseClick(&main, Qt::RightButton);
        QVERIFY(WaitFor([] { return CSplashWindow::Current() == nullptr; }, 2000));

        CSplashWindow::ShowSplash(&main, VersionInfo::FromBuild(), 50);
        QVERIFY(WaitFor([] { return CSplashWindow::Current() == nullptr; }, 2000));
    }
};

OLVANE_GUI_TEST_MAIN(ShellWidgetsTest)
#include "ShellWidgetsTest.moc"
