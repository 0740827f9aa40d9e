// The clock dialogs on the simulated main board: the clock shown in the board's own zone, the
// exact clock records "Set Clock", "Set To Now", "Set Time Zone" and "Set Custom Time Zone" put
// on the wire, the refresh that stops when the user touches a picker, the converters, the
// refused custom fields (nothing sent), the zone list file, and the ribbon command.
//
// With OLVANE_SCREENSHOTS=FOLDER (and a real display, e.g. under xvfb-run) the Screenshots case
// saves both dialogs as clock-set-date-time.png and clock-time-zone.png there.
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <array>
#include <cstring>

#include "app/MainFrame.h"
#include "clock/gui/DlgSetDateTime.h"
#include "clock/gui/DlgTimeZone.h"
#include "links/HardwarePoller.h"
#include "protocol/ClockCommands.h"
#include "test/support/GuiTestSupport.h"
#include "widgets/CommandId.h"
#include "widgets/CommandTable.h"

namespace {

// Index of the zone table entry the dialogs name "-8 Pacific". init puts the board back in it
// before every case, so a case that sets no zone sees Pacific.
constexpr int kPacific = 5;
// Index of the table entry named "-3 Newfoundland". With daylight time its July offset is
// UTC-2:30, so 19:00 UTC shows as 16:30.
constexpr int kNewfoundland = 21;

// Milliseconds since the Unix epoch of a wall time read as UTC, which is the unit of the record's
// time field. UtcMs(2021, 7, 1, 19, 0, 0) is 19:00 UTC on July 1, 2021.
qint64 UtcMs(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC).toMSecsSinceEpoch();
}

// The 33 bytes of a clock record, written out field by field (little-endian).
QByteArray ClockBytes(int64_t time, int32_t index, const std::array<uint8_t, 20>& zone, uint8_t mode)
{
    // Each integer is split into bytes lowest first by shifting its unsigned value, so an index of
    // -1 becomes FF FF FF FF. The order is time (8 bytes), index (4), zone fields (20), mode (1).
    // In these tests "Set Clock" records carry mode 1 and zone records carry mode 2.
    QByteArray bytes;
    for (int i = 0; i < 8; ++i)
        bytes.append(static_cast<char>(static_cast<uint64_t>(time) >> (8 * i)));
    for (int i = 0; i < 4; ++i)
        bytes.append(static_cast<char>(static_cast<uint32_t>(index) >> (8 * i)));
    for (uint8_t b : zone)
        bytes.append(static_cast<char>(b));
    bytes.append(static_cast<char>(mode));
    return bytes;
}

// The clock records the board received since its trace was last cleared.
QList<QByteArray> ClockWrites(const CSimulatedBoard& board)
{
    // Only CMD_SET_CLOCK commands count, so the reads the poller keeps sending never appear here.
    // Each payload is cut to sizeof(DEVICE_CLOCK) so it compares byte for byte with ClockBytes,
    // and records stay in the order the trace holds them.
    QList<QByteArray> out;
    for (const Received& r : ReceivedCommands(board))
        if (r.command == CMD_SET_CLOCK)
            out.append(QByteArray(reinterpret_cast<const char*>(r.payload.data()),
                                  static_cast<qsizetype>(std::min<std::size_t>(r.payload.size(), sizeof(DEVICE_CLOCK)))));
    return out;
}

// Returns the first push button whose text matches exactly, or nullptr. Callers click the result
// directly, so a renamed button ends the test in a crash rather than a failed check.
QPushButton* Button(QWidget* dialog, const QString& text)
{
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

template <class T> T* Child(QWidget* parent, const char* name)
{
    // Looks a child up by object name through all descendants and takes the first match. Converter
    // fields that share a name are therefore read through their group box instead.
    return parent->findChild<T*>(QString::fromLatin1(name));
}

QString Text(QWidget* parent, const char* group, const char* name)
{
    // The "fromUtc" and "toUtc" group boxes hold line edits with the same names ("resultTime",
    // "day"), so the group is found first and the edit is searched only inside it.
    return Child<QGroupBox>(parent, group)->findChild<QLineEdit*>(QString::fromLatin1(name))->text();
}

void SetConverter(QWidget* dialog, const char* group, QDate date, QTime time)
{
    // Sets the date and then the time of one converter group. The checks after each call show the
    // result is recomputed as soon as a picker changes.
    auto* box = Child<QGroupBox>(dialog, group);
    box->findChild<QDateEdit*>("date")->setDate(date);
    box->findChild<QTimeEdit*>("time")->setTime(time);
}

void PickZone(CDlgTimeZone& dialog, int index)
{
    auto* combo = Child<QComboBox>(&dialog, "timeZone");
    // setCurrentIndex alone does not emit QComboBox::activated, because Qt sends that signal only
    // for user choices. Emitting it by hand makes the dialog react as if the user had picked the
    // zone.
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

QDateTime Shown(QWidget* dialog)
{
    // Pairs the dialog's two pickers and labels them UTC. They then compare as plain wall times
    // with expected values also built with Qt::UTC, whatever zone the host runs in.
    return QDateTime(Child<QDateEdit>(dialog, "date")->date(), Child<QTimeEdit>(dialog, "time")->time(), Qt::UTC);
}

} // namespace

class ClockDialogsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFolders> m_folders;
    // The whole application under test, including its poller and simulated boards. It is built
    // once in initTestCase and shared by every case, so each case relies on init to reset the
    // board.
    std::unique_ptr<CQelOlvaneApp> m_app;
    // Every text the dialogs show through the message prompt, in order. Cases compare it with the
    // exact list they expect.
    QStringList m_messages;
    // The path the save prompt answers with. An empty value acts as a canceled file dialog, and
    // init clears it.
    QString m_saveAs;
    // The path the dialog offered to the save prompt, kept so a case can check it.
    QString m_offeredPath;

    CDevice& Device() { return m_app->Poller()->Device(); }
    CSimulatedBoard& Board() { return *m_app->Simulator()->Board(BoardKind::Main); }

    DlgPrompts Prompts()
    {
        // The prompt pair handed to the dialogs. The first records messages instead of showing a
        // box. The second records the offered path and answers with m_saveAs. No modal window can
        // block the test.
        return {[this](const QString& text) { m_messages.append(text); },
                [this](const QString& offered) {
                    m_offeredPath = offered;
                    return m_saveAs;
                }};
    }

    // The board's zone as the board itself holds it, written past the dialogs.
    void SetBoardZone(int index)
    {
        // Writes the zone record straight to the device, waits for it to leave, then asks for a
        // clock read. Reading only after the write is done means the device image holds the
        // board's new zone when the final wait ends.
        Device().Write(CMD_SET_CLOCK, ClockSetTimeZoneRecord(index, TIMEZONE_INFO{}));
        QVERIFY(WaitFor([&] { return !Device().IsPending(CMD_SET_CLOCK); }));
        Device().RequestRead(CMD_READ_CLOCK);
        QVERIFY(WaitFor([&] { return Device().TimeZone().Current().m_index == index; }));
    }

    void SetBoardClock(int64_t utc)
    {
        // Changes the simulated board's model directly, so the clock is set without any record on
        // the wire and the trace stays clean. The host's current time is stored alongside the UTC
        // value.
        Board().Edit([utc](CBoardModel& m) { m.SetClockSet(true, CBoardModel::Clock::now(), utc); });
    }

    // Nothing reaches the board for a while (the poller sends within 20 ms of a flag).
    bool NothingSent()
    {
        // 300 ms is far longer than the 20 ms the poller needs to send, so an empty trace
        // afterwards means the dialog queued nothing.
        QTest::qWait(300);
        return ClockWrites(Board()).empty();
    }

private slots:
    void initTestCase()
    {
        m_folders = std::make_unique<TestFolders>();
        // The app, its main frame and the poller start here, once. The wait holds until the poller
        // has identified the main board and the frame shows it communicating, because every case
        // talks to that board.
        m_app = std::make_unique<CQelOlvaneApp>(m_folders->Options(true));
        QVERIFY(m_app->InitInstance());
        // The poller picks the main board first.
        QVERIFY(WaitFor([&] {
            return Device().Identified() && Device().DeviceType() == DEVICE_TYPE_MAIN &&
                   m_app->MainFrame()->ConnectionImage() == CONNECTION_COMMUNICATING;
        }));
    }

    void cleanupTestCase()
    {
        // The main frame is closed before the application object is destroyed.
        m_app->MainFrame()->close();
        m_app.reset();
    }

    void init()
    {
        // Each case starts with the board in Pacific, its clock at the current time and an empty
        // trace. ClockWrites then sees only records the case itself causes, since the zone record
        // SetBoardZone sends is cleared here too.
        SetBoardZone(kPacific);
        SetBoardClock(QDateTime::currentMSecsSinceEpoch());
        Board().ClearTrace();
        m_messages.clear();
        // Cleared so that a save prompt answers as canceled unless a case sets a path.
        m_saveAs.clear();
    }

    void RibbonCommandOpensTheClockDialog()
    {
        QAction* action = m_app->MainFrame()->Commands()->Action(ID_BUTTON_SET_DATE_TIME);
        // Commands are brought up to date before the check that the ribbon action is enabled while
        // a main board is connected.
        m_app->MainFrame()->UpdateCommands();
        QVERIFY(action->isEnabled());
        QString title;
        // The handler is registered before the trigger, so it is in place when the dialog opens.
        // It notes the title and rejects the dialog so the trigger can return.
        WhenOpen<CDlgSetDateTime>([&](CDlgSetDateTime& dialog) {
            title = dialog.windowTitle();
            dialog.reject();
        });
        action->trigger();
        QCOMPARE(title, QString("Set Firmware Real Time Clock"));
    }

    void ShowsTheBoardClockInTheBoardsZone()
    {
        // 19:00 UTC on July 1 is noon in Pacific daylight time, 16:30 in Newfoundland's.
        SetBoardClock(UtcMs(2021, 7, 1, 19, 0, 0));
        // The dialog starts refreshing from the board at once. The check accepts a shown time from
        // 0 to 4 seconds after the expected one, because the board's clock keeps running from the
        // moment it was set. Pacific daylight time is UTC-7, so 19:00 UTC shows as noon.
        CDlgSetDateTime dialog(Device(), {});
        QVERIFY(dialog.Refreshing());
        auto near = [&](QDateTime expected) {
            return WaitFor([&] {
                const qint64 d = expected.secsTo(Shown(&dialog));
                return d >= 0 && d < 5;
            });
        };
        QVERIFY(near(QDateTime(QDate(2021, 7, 1), QTime(12, 0, 0), Qt::UTC)));
        QCOMPARE(Child<QLineEdit>(&dialog, "timeZoneName")->text(), QString("-8 Pacific"));

        // Changing the zone on the board is enough: the open dialog picks up both the new zone
        // name and the new local time.
        SetBoardZone(kNewfoundland);
        SetBoardClock(UtcMs(2021, 7, 1, 19, 0, 0));
        QVERIFY(near(QDateTime(QDate(2021, 7, 1), QTime(16, 30, 0), Qt::UTC)));
        QCOMPARE(Child<QLineEdit>(&dialog, "timeZoneName")->text(), QString("-3 Newfoundland"));

        // A clock beyond 2100 cannot be shown: 2000-01-01 00:00:00 UTC stands in for it.
        SetBoardZone(kPacific);
        SetBoardClock(UtcMs(2150, 1, 1, 0, 0, 0));
        QVERIFY(WaitFor([&] { return Shown(&dialog) == QDateTime(QDate(1999, 12, 31), QTime(16, 0, 0), Qt::UTC); }));
    }

    // A zone index the table does not have: converted with the default zone, shown without a
    // name. No board answers here, so the dialogs show what the device image holds.
    void ZoneOutsideTheTableShowsNoName()
    {
        // A bare device fed one clock response by hand, holding 19:00 UTC and index 99. The clock
        // shows 12:00, which is UTC-7 in July. The zone dialog selects no entry (index -1) and
        // shows a bias of -480 minutes.
        CDevice device;
        DEVICE_CLOCK record{};
        record.m_time = UtcMs(2021, 7, 1, 19, 0, 0);
        record.m_timeZoneIndex = 99;
        device.DecodeResponse(RSP_CLOCK, std::span(reinterpret_cast<const uint8_t*>(&record), sizeof record));
        CDlgSetDateTime clock(device, {});
        QVERIFY(WaitFor([&] { return Shown(&clock) == QDateTime(QDate(2021, 7, 1), QTime(12, 0, 0), Qt::UTC); }));
        QCOMPARE(Child<QLineEdit>(&clock, "timeZoneName")->text(), QString());
        CDlgTimeZone zone(device, {});
        QCOMPARE(Child<QComboBox>(&zone, "timeZone")->currentIndex(), -1);
        QCOMPARE(Child<QLineEdit>(&zone, "bias")->text(), QString("-480"));
    }

    void SetClockSendsThePickersAsTheBoardsLocalTime_data()
    {
        // Each row gives a zone, the date and time typed into the pickers as the board's local
        // time, and the UTC milliseconds the record must carry. The two March 14 rows are one
        // second apart in UTC across the spring-forward gap: 01:59:59 at UTC-8 is 09:59:59, and
        // 03:00:00 at UTC-7 is 10:00:00. Newfoundland noon in July is UTC-2:30, so 14:30 UTC.
        QTest::addColumn<int>("zone");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<qint64>("utc");
        QTest::newRow("summer noon, Pacific") << kPacific << QDate(2021, 7, 1) << QTime(12, 0, 0) << UtcMs(2021, 7, 1, 19, 0, 0);
        QTest::newRow("winter, Pacific") << kPacific << QDate(2021, 1, 15) << QTime(8, 0, 0) << UtcMs(2021, 1, 15, 16, 0, 0);
        QTest::newRow("last second of standard time") << kPacific << QDate(2021, 3, 14) << QTime(1, 59, 59) << UtcMs(2021, 3, 14, 9, 59, 59);
        QTest::newRow("first second of daylight time") << kPacific << QDate(2021, 3, 14) << QTime(3, 0, 0) << UtcMs(2021, 3, 14, 10, 0, 0);
        QTest::newRow("summer noon, Newfoundland") << kNewfoundland << QDate(2021, 7, 1) << QTime(12, 0, 0) << UtcMs(2021, 7, 1, 14, 30, 0);
    }

    void SetClockSendsThePickersAsTheBoardsLocalTime()
    {
        QFETCH(int, zone);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(qint64, utc);
        // SetBoardZone sends its own clock record, so the trace is cleared after it.
        SetBoardZone(zone);
        Board().ClearTrace();
        CDlgSetDateTime dialog(Device(), {});
        // Setting the pickers from code already counts as an edit and stops the refresh. The typed
        // values are therefore still there when "Set Clock" reads them.
        Child<QDateEdit>(&dialog, "date")->setDate(date);
        Child<QTimeEdit>(&dialog, "time")->setTime(time);
        QVERIFY(!dialog.Refreshing()); // the user's values stay put
        Button(&dialog, "Set Clock")->click();

        QVERIFY(WaitFor([&] { return !ClockWrites(Board()).empty(); }));
        // The record carries the UTC time, index 0, blank zone fields and mode 1.
        QCOMPARE(ClockWrites(Board()).front(), ClockBytes(utc, 0, {}, 1));
        // The board's clock comes back, shown in its zone as it was set, and refreshing resumes.
        QVERIFY(WaitFor([&] { return dialog.Refreshing(); }));
        // After the write the dialog reads the clock back and shows it as local time again, within
        // 5 seconds of the time that was set. Only one record is sent in all.
        QVERIFY(WaitFor([&] {
            const qint64 d = QDateTime(date, time, Qt::UTC).secsTo(Shown(&dialog));
            return d >= 0 && d < 5;
        }));
        QCOMPARE(ClockWrites(Board()).size(), 1);
    }

    void SetToNowSendsThePcClockInWholeSeconds()
    {
        CDlgSetDateTime dialog(Device(), {});
        // The lower bound is the current time cut down to whole seconds, for example 12345678 ms
        // becomes 12345000. The record holds whole seconds, so its time can fall before the
        // unrounded moment of the click.
        const int64_t before = QDateTime::currentMSecsSinceEpoch() / 1000 * 1000;
        Button(&dialog, "Set To Now")->click();
        QVERIFY(WaitFor([&] { return !ClockWrites(Board()).empty(); }));
        const int64_t after = QDateTime::currentMSecsSinceEpoch();
        const QByteArray sent = ClockWrites(Board()).front();
        int64_t time;
        // The first 8 bytes are the time field. It must be a whole number of seconds and lie
        // between the two bounds, and the rest of the record must match the Set Clock layout.
        std::memcpy(&time, sent.constData(), sizeof time);
        QCOMPARE(time % 1000, int64_t{0});
        QVERIFY(time >= before && time <= after);
        QCOMPARE(sent, ClockBytes(time, 0, {}, 1));
    }

    void TouchingAPickerStopsTheRefreshUntilTheClockIsSet()
    {
        CDlgSetDateTime dialog(Device(), {});
        // The dialog is shown and exposed so that the mouse click below reaches a real on-screen
        // widget.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.Refreshing());
        // Opening the time field with the mouse is enough: what the user sees stays.
        QTest::mouseClick(Child<QTimeEdit>(&dialog, "time"), Qt::LeftButton);
        QVERIFY(!dialog.Refreshing());
        const QDateTime held = Shown(&dialog);
        // With the refresh stopped, a board clock far from the shown one must not appear, even
        // after 1.5 s of waiting.
        SetBoardClock(UtcMs(2030, 5, 5, 5, 5, 5));
        QTest::qWait(1500);
        QCOMPARE(Shown(&dialog), held);

        // "Set To Now" resumes the refresh; a key in the date picker stops it again.
        Button(&dialog, "Set To Now")->click();
        // The refresh resumes once the record is sent. The right arrow key in the date picker is
        // an edit, so it stops the refresh again.
        QVERIFY(WaitFor([&] { return dialog.Refreshing(); }));
        QTest::keyClick(Child<QDateEdit>(&dialog, "date"), Qt::Key_Right);
        QVERIFY(!dialog.Refreshing());
    }

    void ZoneDialogShowsTheCurrentZoneAndConverts()
    {
        // The dialog opens on the board's zone, Pacific, with its table fields: a bias of -480
        // minutes (UTC-8), a daylight bias of -60, and daylight time from the second week of March
        // to the first week of November on Sunday, starting at hour 2.
        CDlgTimeZone dialog(Device(), {});
        QCOMPARE(Child<QComboBox>(&dialog, "timeZone")->currentText(), QString("-8 Pacific"));
        QCOMPARE(Child<QLineEdit>(&dialog, "bias")->text(), QString("-480"));
        QCOMPARE(Child<QLineEdit>(&dialog, "daylightBias")->text(), QString("-60"));
        QCOMPARE(Child<QComboBox>(&dialog, "startMonth")->currentText(), QString("March"));
        QCOMPARE(Child<QComboBox>(&dialog, "startWeek")->currentText(), QString("Second Week"));
        QCOMPARE(Child<QComboBox>(&dialog, "endMonth")->currentText(), QString("November"));
        QCOMPARE(Child<QComboBox>(&dialog, "endWeek")->currentText(), QString("First Week"));
        QCOMPARE(Child<QComboBox>(&dialog, "endDay")->currentText(), QString("Sunday"));
        QCOMPARE(Child<QLineEdit>(&dialog, "startHour")->text(), QString("2"));

        // UTC to zone across the spring-forward hour.
        SetConverter(&dialog, "fromUtc", QDate(2021, 3, 14), QTime(9, 59, 59));
        // 09:59:59 UTC is still standard time, UTC-8, so it shows as 1:59:59 AM. One second later
        // daylight time, UTC-7, begins and the clock jumps to 3:00:00 AM.
        QCOMPARE(Text(&dialog, "fromUtc", "resultTime"), QString("1:59:59 AM"));
        SetConverter(&dialog, "fromUtc", QDate(2021, 3, 14), QTime(10, 0, 0));
        QCOMPARE(Text(&dialog, "fromUtc", "resultDate"), QString("Mar 14, 2021"));
        QCOMPARE(Text(&dialog, "fromUtc", "resultTime"), QString("3:00:00 AM"));
        QCOMPARE(Text(&dialog, "fromUtc", "resultDay"), QString("Sunday"));
        // "day" is the weekday of the input date, and "resultDay" is the weekday of the result.
        QCOMPARE(Text(&dialog, "fromUtc", "day"), QString("Sunday"));
        // Zone to UTC, into the next day.
        SetConverter(&dialog, "toUtc", QDate(2021, 7, 1), QTime(18, 30, 0));
        // 18:30 Pacific daylight time plus 7 hours is 01:30 UTC on the next day. The result day is
        // therefore Friday, while the input day is Thursday.
        QCOMPARE(Text(&dialog, "toUtc", "resultDate"), QString("Jul 2, 2021"));
        QCOMPARE(Text(&dialog, "toUtc", "resultTime"), QString("1:30:00 AM"));
        QCOMPARE(Text(&dialog, "toUtc", "resultDay"), QString("Friday"));
        QCOMPARE(Text(&dialog, "toUtc", "day"), QString("Thursday"));

        // Picking a zone converts with it and sends nothing.
        SetConverter(&dialog, "fromUtc", QDate(2021, 7, 1), QTime(12, 0, 0));
        // Newfoundland's bias is -210 minutes (UTC-3:30), or UTC-2:30 with daylight time, so 12:00
        // UTC converts to 9:30 AM. The result also lands in the toUtc time picker, which converts
        // it back to 12:00 PM. The device's zone image follows the pick, yet no record is sent.
        PickZone(dialog, kNewfoundland);
        QCOMPARE(Child<QLineEdit>(&dialog, "bias")->text(), QString("-210"));
        QCOMPARE(Text(&dialog, "fromUtc", "resultTime"), QString("9:30:00 AM"));
        QCOMPARE(Child<QGroupBox>(&dialog, "toUtc")->findChild<QTimeEdit*>("time")->time(), QTime(9, 30, 0));
        QCOMPARE(Text(&dialog, "toUtc", "resultTime"), QString("12:00:00 PM"));
        QCOMPARE(Device().TimeZone().Current().m_index, kNewfoundland);
        QVERIFY(NothingSent());

        // "Exit" reads the board's zone back: it wins over the one picked.
        Button(&dialog, "Exit")->click();
        // The trace stays empty, so it is the read-back after Exit that restores Pacific.
        QVERIFY(WaitFor([&] { return Device().TimeZone().Current().m_index == kPacific; }));
        QVERIFY(ClockWrites(Board()).empty());
    }

    void SetTimeZoneFromTheClockDialog()
    {
        // The clock dialog gets the recording prompts, so any message from the zone round trip
        // would show up in m_messages.
        CDlgSetDateTime clock(Device(), {});
        clock.SetPrompts(Prompts());
        QVERIFY(WaitFor([&] { return Child<QLineEdit>(&clock, "timeZoneName")->text() == "-8 Pacific"; }));
        bool refreshingWhileOpen = true;
        QString zoneShown;
        // Runs while the zone dialog opened from the clock dialog is up. It notes whether the
        // clock dialog kept refreshing, picks Newfoundland and sends it. It then waits until the
        // record has gone out and the following clock read is done, and notes the combo text
        // before leaving.
        WhenOpen<CDlgTimeZone>([&](CDlgTimeZone& dialog) {
            refreshingWhileOpen = clock.Refreshing();
            PickZone(dialog, kNewfoundland);
            Button(&dialog, "Set Time Zone")->click();
            WaitFor([&] { return !ClockWrites(Board()).empty() && !Device().IsPending(CMD_READ_CLOCK); });
            zoneShown = Child<QComboBox>(&dialog, "timeZone")->currentText();
            Button(&dialog, "Exit")->click();
        });
        Button(&clock, "Time Zone...")->click();

        // Exactly one record was sent: time 0, the Newfoundland index, blank zone fields and mode
        // 2. The clock dialog did not refresh while the zone dialog was open. It refreshes again
        // after the zone dialog closes and shows the new zone name.
        QVERIFY(!refreshingWhileOpen);
        QCOMPARE(ClockWrites(Board()), QList<QByteArray>{ClockBytes(0, kNewfoundland, {}, 2)});
        QCOMPARE(zoneShown, QString("-3 Newfoundland"));
        QVERIFY(clock.Refreshing());
        QVERIFY(WaitFor([&] { return Child<QLineEdit>(&clock, "timeZoneName")->text() == "-3 Newfoundland"; }));
        QVERIFY(m_messages.isEmpty());
    }

    void SetCustomTimeZoneSendsTheFields()
    {
        CDlgTimeZone dialog(Device(), {});
        dialog.SetPrompts(Prompts());
        // The fields are filled as typed. " -30 " with spaces is accepted and later shown back
        // trimmed as "-30". Combo indices go into the record unchanged.
        Child<QLineEdit>(&dialog, "bias")->setText("345");
        Child<QLineEdit>(&dialog, "standardBias")->setText("0");
        Child<QLineEdit>(&dialog, "daylightBias")->setText(" -30 ");
        Child<QComboBox>(&dialog, "startMonth")->setCurrentIndex(10);
        Child<QComboBox>(&dialog, "startWeek")->setCurrentIndex(5);
        Child<QComboBox>(&dialog, "startDay")->setCurrentIndex(6);
        Child<QLineEdit>(&dialog, "startHour")->setText("1");
        Child<QLineEdit>(&dialog, "startMinute")->setText("30");
        Child<QLineEdit>(&dialog, "startSecond")->setText("15");
        Child<QComboBox>(&dialog, "endMonth")->setCurrentIndex(4);
        Child<QComboBox>(&dialog, "endWeek")->setCurrentIndex(1);
        Child<QComboBox>(&dialog, "endDay")->setCurrentIndex(1);
        Child<QLineEdit>(&dialog, "endHour")->setText("23");
        Child<QLineEdit>(&dialog, "endMinute")->setText("59");
        Child<QLineEdit>(&dialog, "endSecond")->setText("0");
        Button(&dialog, "Set Custom Time Zone")->click();

        // A custom zone reads back from the board as index -1.
        QVERIFY(WaitFor([&] { return Device().TimeZone().Current().m_index == -1; }));
        // First come three 2-byte little-endian signed values: bias 345 = 0x0159, standard bias 0,
        // daylight bias -30 = 0xFFE2. Then the start and end rules follow, each as month, week,
        // day, hour, minute, second, and two zero bytes make up the 20.
        const std::array<uint8_t, 20> zone = {0x59, 0x01, 0, 0, 0xE2, 0xFF, 10, 5, 6, 1, 30, 15, 4, 1, 1, 23, 59, 0, 0, 0};
        QCOMPARE(ClockWrites(Board()), QList<QByteArray>{ClockBytes(0, -1, zone, 2)});
        // The board's custom zone is shown: no table entry, its own fields.
        QVERIFY(WaitFor([&] { return Child<QComboBox>(&dialog, "timeZone")->currentIndex() == -1; }));
        QCOMPARE(Child<QLineEdit>(&dialog, "daylightBias")->text(), QString("-30"));
        // Converted with the board's custom rule: July is outside its October-to-April daylight.
        SetConverter(&dialog, "fromUtc", QDate(2021, 7, 10), QTime(0, 0, 0));
        // 00:00 UTC plus the 345-minute bias (5 h 45 min) is 5:45 AM, with no daylight offset
        // added.
        QCOMPARE(Text(&dialog, "fromUtc", "resultTime"), QString("5:45:00 AM"));
        QVERIFY(m_messages.isEmpty());
    }

    void RefusedFieldsSendNothing_data()
    {
        // Each row puts one bad text into one field and leaves the rest as the dialog filled them
        // from Pacific. Biases must stay within a day in minutes, ±1440. "1O" holds a letter O.
        // Empty, fractional or non-digit texts all get the integer message.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("bias too high") << "bias" << "1441" << "Enter a number between -1440 and 1440.";
        QTest::newRow("daylight bias too low") << "daylightBias" << "-1441" << "Enter a number between -1440 and 1440.";
        QTest::newRow("standard bias not a number") << "standardBias" << "1O" << "Enter an integer.";
        QTest::newRow("start hour 24") << "startHour" << "24" << "Enter a number between 0 and 23.";
        QTest::newRow("start minute empty") << "startMinute" << "" << "Enter an integer.";
        QTest::newRow("end second 60") << "endSecond" << "60" << "Enter a number between 0 and 59.";
        QTest::newRow("end minute -1") << "endMinute" << "-1" << "Enter a number between 0 and 59.";
        QTest::newRow("end hour fraction") << "endHour" << "2.5" << "Enter an integer.";
    }

    void RefusedFieldsSendNothing()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        CDlgTimeZone dialog(Device(), {});
        dialog.SetPrompts(Prompts());
        // The field is found by the object name the row carries.
        auto* edit = Child<QLineEdit>(&dialog, field.toLatin1().constData());
        edit->setText(text);
        Button(&dialog, "Set Custom Time Zone")->click();
        // Exactly one message is shown, the refused field gets the focus, nothing is sent, and the
        // device still holds Pacific.
        QCOMPARE(m_messages, QStringList{message});
        QCOMPARE(dialog.focusWidget(), edit);
        QVERIFY(NothingSent());
        QCOMPARE(Device().TimeZone().Current().m_index, kPacific);
    }

    void SetTimeZoneWithoutASelectionAsksForOne()
    {
        CDlgTimeZone dialog(Device(), {});
        dialog.SetPrompts(Prompts());
        // Index -1 clears the combo's selection.
        Child<QComboBox>(&dialog, "timeZone")->setCurrentIndex(-1);
        Button(&dialog, "Set Time Zone")->click();
        QCOMPARE(m_messages, QStringList{"Please select a time zone."});
        QVERIFY(NothingSent());
    }

    void CreateTimeZonesWritesTheZoneList()
    {
        QTemporaryDir folder;
        // The dialog gets the folder with a trailing slash, and the file name it offers is
        // appended to it.
        CDlgTimeZone dialog(Device(), folder.path() + "/");
        dialog.SetPrompts(Prompts());
        m_saveAs = folder.filePath("zones.txt");
        Button(&dialog, "Create Time Zones")->click();
        // The save prompt was offered TimeZoneList.txt in that folder and answered zones.txt. The
        // written file holds a C enum of the zone table, starting with the custom entry at -1, and
        // it lists "-8 Pacific".
        QCOMPARE(m_offeredPath, folder.path() + "/TimeZoneList.txt");
        QFile written(m_saveAs);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray text = written.readAll();
        QVERIFY(text.startsWith("typedef enum _TIMEZONE {\n\tTIMEZONE_CUSTOM=-1,\n"));
        QVERIFY(text.contains("\"-8 Pacific\""));
        QVERIFY(m_messages.isEmpty());

        // A path inside a folder that does not exist cannot be opened, and the failure is reported
        // through the message prompt.
        m_saveAs = folder.filePath("missing/zones.txt");
        Button(&dialog, "Create Time Zones")->click();
        QCOMPARE(m_messages, QStringList{"Failed to open file."});

        // Canceling the file dialog writes nothing and says nothing.
        m_saveAs.clear();
        m_messages.clear();
        Button(&dialog, "Create Time Zones")->click();
        QVERIFY(m_messages.isEmpty());
        // After all three clicks, only the first file exists in the folder.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"zones.txt"});
    }

    void Screenshots()
    {
        // The case runs only when the variable names an output folder.
        const QString out = qEnvironmentVariable("OLVANE_SCREENSHOTS");
        if (out.isEmpty())
            QSKIP("set OLVANE_SCREENSHOTS=FOLDER and run under xvfb-run to take the screenshots");
        auto grab = [&](QWidget& dialog, const QString& name) {
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            // Waits 1.5 s after exposure so the dialog has filled its fields from the board before
            // the shot.
            QTest::qWait(1500);
            const QRect frame = dialog.frameGeometry();
            // Grabs the screen area covered by the frame geometry, so the window frame and title
            // bar are in the picture.
            const QPixmap shot = dialog.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
            QVERIFY(shot.save(QDir(out).filePath(name)));
        };
        // The clock dialog is shot with the board in Newfoundland, then the zone dialog with
        // Pacific restored. Each dialog is hidden once its picture is saved.
        SetBoardZone(kNewfoundland);
        CDlgSetDateTime clock(Device(), {});
        grab(clock, "clock-set-date-time.png");
        clock.hide();
        SetBoardZone(kPacific);
        CDlgTimeZone zone(Device(), {});
        grab(zone, "clock-time-zone.png");
        zone.hide();
    }
};

// The test's own main. The moc output is included after it because ClockDialogsTest is declared
// with Q_OBJECT in this source file.
OLVANE_GUI_TEST_MAIN(ClockDialogsTest)
#include "ClockDialogsTest.moc"
