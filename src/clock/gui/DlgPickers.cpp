/*
 * Creates the clock dialogs' date and time pickers and moves calendar fields between them and the
 * protocol's date-time types. The pickers run in UTC, so they keep fields exactly as given.
 */
#include "clock/gui/DlgPickers.h"

#include <QDateEdit>
#include <QLocale>
#include <QTimeEdit>

namespace {

void Prepare(QDateTimeEdit* picker)
{
    // Month names and AM/PM in the board's language whatever the desktop's locale.
    picker->setLocale(QLocale::c());
    // A UTC time spec keeps the PC's daylight saving from shifting or rejecting a field value.
    picker->setTimeSpec(Qt::UTC);
}

} // namespace

QDateEdit* NewDatePicker(QWidget* parent)
{
    auto* picker = new QDateEdit(parent);
    Prepare(picker);
    picker->setDisplayFormat(QStringLiteral("MMM d, yyyy"));
    picker->setCalendarPopup(true);
    return picker;
}

QTimeEdit* NewTimePicker(QWidget* parent)
{
    auto* picker = new QTimeEdit(parent);
    Prepare(picker);
    picker->setDisplayFormat(QStringLiteral("h:mm:ss AP"));
    return picker;
}

void SetPickers(QDateEdit* date, QTimeEdit* time, const DATE_TIME& t)
{
    date->setDate(QDate(t.m_year, t.m_month, t.m_day));
    time->setTime(QTime(t.m_hour, t.m_minute, t.m_second));
}

void SetPickers(QDateEdit* date, QTimeEdit* time, const QDateTime& t)
{
    date->setDate(t.date());
    // Milliseconds are dropped; the date and time fields are taken as they are, in whatever time
    // spec t has.
    time->setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
}

CDateTime PickerTime(const QDateEdit* date, const QTimeEdit* time, const CTimeZone* zone)
{
    const QDate d = date->date();
    const QTime t = time->time();
    const auto year = static_cast<uint16_t>(d.year());
    const auto month = static_cast<uint8_t>(d.month());
    const auto day = static_cast<uint8_t>(d.day());
    const auto hour = static_cast<uint8_t>(t.hour());
    const auto minute = static_cast<uint8_t>(t.minute());
    const auto second = static_cast<uint8_t>(t.second());
    return zone ? CDateTime::FromLocal(year, month, day, hour, minute, second, *zone)
                : CDateTime::FromLocal(year, month, day, hour, minute, second);
}

// Uses the protocol's DayOfWeek, where Sunday is 0, instead of QDate::dayOfWeek, which counts
// Monday as 1 and Sunday as 7.
int PickerDayOfWeek(const QDate& date) { return DayOfWeek(date.year(), date.month(), date.day()); }
