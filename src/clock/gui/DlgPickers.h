#pragma once
// The date and time pickers of the clock dialogs. They hold plain calendar fields (UTC or the
// board's local time, as the dialog says), never the PC's own local time, so the PC's daylight
// saving can neither skip nor repeat a value in them.
#include "protocol/DateTime.h"

class QDate;
class QDateEdit;
class QDateTime;
class QTimeEdit;
class QWidget;

QDateEdit* NewDatePicker(QWidget* parent);
QTimeEdit* NewTimePicker(QWidget* parent);

// Shows the fields of `t` (as they are, whatever zone they belong to).
void SetPickers(QDateEdit* date, QTimeEdit* time, const DATE_TIME& t);
void SetPickers(QDateEdit* date, QTimeEdit* time, const QDateTime& t);
// The pickers read as local time of `zone`, or as UTC when `zone` is null.
CDateTime PickerTime(const QDateEdit* date, const QTimeEdit* time, const CTimeZone* zone);
// 0 Sunday .. 6 Saturday
int PickerDayOfWeek(const QDate& date);
